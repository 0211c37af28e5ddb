#pragma once
// The two factories that open a media file by format name, taking what the format
// does not store from the application's settings, an open document of the same
// file, or a small dialog. They hand the caller the object, never null: a file
// that cannot be given as an object leaves through CFileException.

#include <exception>
#include <memory>
#include <string>

#include "media/mov_base.h"

// Stands for the framework's file exception with the generic cause.
class CFileException : public std::exception {
public:
    const char* what() const noexcept override { return "file could not be opened"; }
};

std::unique_ptr<CMovVideo> OpenVideoFile(const std::string& name, const std::string& format,
                                         const std::string& mode, int width, int height);
// Finishes a file that OpenVideoFile opened for writing: an STR stream or an AVI
// file holds bytes (its last sectors, its index) that only its close writes. False,
// after a warning, when they did not all reach the file; true for the formats that
// write each frame's file whole (and for readers).
bool CloseVideoFile(CMovVideo& file);

std::unique_ptr<CMovBase> OpenSoundFile(const std::string& name, const std::string& format,
                                        const std::string& mode);

#pragma once
// The two factories that open a media file by format name, taking what the format
// does not store from the application's settings, an open document of the same
// file, or a small dialog. They hand the caller the object, never null: a file
// that cannot be given as an object leaves through CFileException.

#include <exception>
#include <memory>
#include <string>

#include "media/mov_base.h"
#include "platform/ui_services.h"

// Stands for the framework's file exception with the generic cause.
class CFileException : public std::exception {
public:
    const char* what() const noexcept override { return "file could not be opened"; }
};

std::unique_ptr<CMovVideo> OpenVideoFile(const std::string& name, const std::string& format,
                                         const std::string& mode, int width, int height);
std::unique_ptr<CMovBase> OpenSoundFile(const std::string& name, const std::string& format,
                                        const std::string& mode);

// "Width & Height": asks for the size of a raw frame file; the values entered last
// are kept in the settings and shown next time.
class CWidthHeightDlg {
public:
    explicit CWidthHeightDlg(WindowHandle parent = nullptr) : m_parent(parent) {}
    int DoModal();
    int GetWidth() const;
    int GetHeight() const;

private:
    WindowHandle m_parent;
};

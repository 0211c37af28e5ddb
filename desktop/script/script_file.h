#pragma once
// Reading a document's bytes whole, and replacing a file without ever leaving it
// half written: the new bytes go to a temporary file in the same directory, which
// is renamed over the old one only once everything is on disk.

#include <optional>
#include <string>
#include <string_view>

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path);

enum class FileSaveStatus {
    Done,
    CannotCreate, // no temporary file could be made beside the target
    WriteFailed,  // writing or flushing the temporary file failed
    RenameFailed, // the temporary file could not replace the target
};

struct FileSaveResult {
    FileSaveStatus status = FileSaveStatus::Done;
    int error = 0; // errno of the step that failed
};

// Replaces the file at path (following a symbolic link to its target) by bytes.
// The old file is left whole unless the result is Done; a file that existed keeps
// its permission bits.
FileSaveResult ReplaceFileBytes(const std::string& path, std::string_view bytes);
// The same with the bytes of the file at source, read piece by piece (source may
// be larger than memory).
FileSaveResult ReplaceFileWithCopy(const std::string& path, const std::string& source);

// "Cannot save \"%s\": <reason>" for a failed save.
std::string FileSaveMessage(const std::string& path, const FileSaveResult& result);

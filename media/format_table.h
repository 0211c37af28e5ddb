#pragma once
// The nine convertible formats: their names as shown to the user, file extensions,
// which formats each converts to, and whether a parameter window describes them.

#include <cstdint>
#include <string>

enum FormatKindValue : std::uint32_t { FormatEnd = 0, FormatVideo = 1, FormatSound = 2 };

struct FormatRow {
    const char* name;            // null ends the table
    std::uint32_t id;            // kept for completeness; nothing reads it
    const char* extension;       // without the dot
    const char* attributeWindow; // the parameter window's class name, or null
    const char* const* targets;  // null-terminated list of format names, or null
    std::uint32_t kind;          // FormatKindValue
};

extern const FormatRow FormatTable[];

// Format names as the factories and script words use them.
inline constexpr const char* kFormatStr = "str (KOVA)";
inline constexpr const char* kFormatAvi = "avi (Uncompressed)";
inline constexpr const char* kFormatRgb = "rgb";
inline constexpr const char* kFormatYuv = "yuv";
inline constexpr const char* kFormatTim = "tim";
inline constexpr const char* kFormatBs = "bs";
inline constexpr const char* kFormatWav = "wav";
inline constexpr const char* kFormatXa = "xa";
inline constexpr const char* kFormatPcm = "pcm (16bit)";

std::uint32_t FormatKind(const char* format);
const char* const* TargetFormats(const char* format);
bool FormatHasAttributes(const char* format);
const char* LookupFormatExtension(const char* format);
const char* FormatOfExtension(const char* extension);
bool ExtensionOfFormat(const std::string& format, std::string& extension);
bool FormatOfFileName(const std::string& path, std::string& format);
int ReplaceExtension(const std::string& path, const std::string& extension, std::string& result);

/*
 * Answers questions about formats from one constant table: kind, targets, extension and parameter
 * window. Lookups by name go through FindRow and need the exact spelling, while lookups by
 * extension ignore ASCII case. Each lookup has a neutral answer for an unknown format, such as
 * null, FormatEnd or an empty string. The functions on file names at the end build on these
 * lookups or only edit text, and do not touch the disk.
 */
#include "media/format_table.h"

#include <cstring>

namespace {
// Each list must end in null, since TargetFormats hands out a bare pointer without a count.
const char* const kVideoTargetsOfStr[] = {kFormatStr, kFormatBs, kFormatAvi, nullptr};
const char* const kVideoTargetsOfAvi[] = {kFormatStr, kFormatBs, kFormatRgb, nullptr};
const char* const kVideoTargetsOfRgb[] = {kFormatStr, kFormatBs, kFormatAvi, nullptr};
const char* const kVideoTargetsOfYuv[] = {kFormatStr, kFormatBs, kFormatAvi, nullptr};
const char* const kVideoTargetsOfTim[] = {kFormatStr, kFormatBs, kFormatAvi, nullptr};
const char* const kVideoTargetsOfBs[] = {kFormatStr, kFormatBs, kFormatAvi, nullptr};
const char* const kSoundTargetsOfWav[] = {kFormatXa, nullptr};
const char* const kSoundTargetsOfPcm[] = {kFormatXa, nullptr};

const FormatRow* FindRow(const char* format) {
    if (!format)
        return nullptr;
    // The loop stops at the row with the null name, so that row is never compared or returned.
    for (const FormatRow* row = FormatTable; row->name; ++row)
        if (std::strcmp(row->name, format) == 0)
            return row;
    return nullptr;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Only A to Z are folded, so the locale has no influence.
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        // Both strings end together here; with "rg" and "rgb" the terminator meets 'b' above and
        // the result is false.
        if (ca == 0)
            return true;
    }
}
} // namespace

// New rows go before the last one, whose null name ends every search. The extensions are all
// different; with a duplicate, FormatOfExtension would find only the first.
const FormatRow FormatTable[] = {
    {kFormatStr, 0x0102, "str", "CKovaDlg", kVideoTargetsOfStr, FormatVideo},
    {kFormatAvi, 0x0200, "avi", nullptr, kVideoTargetsOfAvi, FormatVideo},
    {kFormatRgb, 0x0600, "rgb", nullptr, kVideoTargetsOfRgb, FormatVideo},
    {kFormatYuv, 0x0A00, "yuv", nullptr, kVideoTargetsOfYuv, FormatVideo},
    {kFormatTim, 0x0500, "tim", nullptr, kVideoTargetsOfTim, FormatVideo},
    {kFormatBs, 0x0700, "bs", "CKovaDlg", kVideoTargetsOfBs, FormatVideo},
    {kFormatWav, 0x0800, "wav", nullptr, kSoundTargetsOfWav, FormatSound},
    {kFormatXa, 0x0900, "xa", "CXaDlg", nullptr, FormatSound},
    {kFormatPcm, 0x0B00, "pcm", nullptr, kSoundTargetsOfPcm, FormatSound},
    {nullptr, 0x0400, "", nullptr, nullptr, FormatEnd},
};

std::uint32_t FormatKind(const char* format) {
    const FormatRow* row = FindRow(format);
    return row ? row->kind : FormatEnd;
}

const char* const* TargetFormats(const char* format) {
    const FormatRow* row = FindRow(format);
    // Null has two meanings: the format is unknown, or, as for xa, it converts to nothing.
    return row ? row->targets : nullptr;
}

bool FormatHasAttributes(const char* format) {
    const FormatRow* row = FindRow(format);
    return row && row->attributeWindow;
}

const char* LookupFormatExtension(const char* format) {
    const FormatRow* row = FindRow(format);
    return row ? row->extension : "";
}

const char* FormatOfExtension(const char* extension) {
    if (!extension)
        return "";
    // The end row's empty extension is never compared, so an empty argument finds no format.
    for (const FormatRow* row = FormatTable; row->name; ++row)
        if (EqualIgnoringAsciiCase(row->extension, extension))
            return row->name;
    return "";
}

bool ExtensionOfFormat(const std::string& format, std::string& extension) {
    // The output is overwritten even on failure, and is then empty.
    extension = LookupFormatExtension(format.c_str());
    return !extension.empty();
}

bool FormatOfFileName(const std::string& path, std::string& format) {
    const auto dot = path.rfind('.');
    // "clip.STR" gives "STR" and so the str format. A name without a dot gives an empty extension
    // and the result false.
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    format = FormatOfExtension(extension.c_str());
    return !format.empty();
}

int ReplaceExtension(const std::string& path, const std::string& extension, std::string& result) {
    const auto dot = path.rfind('.');
    // Only the last extension goes: "a.b.avi" with "bs" becomes "a.b.bs", and an empty extension
    // removes the dot as well. The text is built in a local string, so result may be the same
    // object as path.
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    if (!extension.empty())
        stem += "." + extension;
    result = std::move(stem);
    return 1;
}

/*
 * Converts script bytes to the editor's UTF-16 text and back without losing a byte.
 * DecodeScriptBytes first settles the line ends for the whole file, then walks the bytes, turning
 * valid UTF-8 into characters and anything the editor could not hold into escape units.
 * EncodeScriptText reverses this and needs the same line-end value that decoding returned.
 * ScriptRunBytes builds on the encoder for text that is to be run.
 */
#include "desktop/script/script_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Byte 0x00 becomes U+DC00 and byte 0xFF becomes U+DCFF, so escapes fill just this range of 256
// units.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Characters that would not stay one character of one line in the editor.
bool NeedsEscape(char32_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The length of the valid, shortest-form UTF-8 sequence at the start of bytes
// (0 when there is none) and its character.
std::size_t DecodeSequence(std::string_view bytes, char32_t& c) {
    // Reads the first byte unchecked, so bytes must not be empty.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!IsContinuation(b))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with c = 2, then gives 0x82 and
        // finally 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // min rejects overlong forms, such as C0 80 for 0, which would be saved again as fewer bytes.
    // Surrogates are rejected because ED B0 80 would decode to U+DC00 and be mistaken for an
    // escaped NUL.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
        return;
    }
    // U+1F600 leaves 0xF600, whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give
    // DE00.
    c -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

void AppendUtf8(std::string& bytes, char32_t c) {
    if (c < 0x80) {
        bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One bare line feed makes this false, and so does text without any line feed; carriage returns
// elsewhere do not matter.
bool AllFeedsAfterCr(std::string_view bytes) {
    bool anyFeed = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        if (i == 0 || bytes[i - 1] != '\r')
            return false;
        anyFeed = true;
    }
    return anyFeed;
}

} // namespace

ScriptEditText DecodeScriptBytes(std::string_view bytes) {
    ScriptEditText edit;
    edit.lineEnds = AllFeedsAfterCr(bytes) ? ScriptLineEnds::CrLf : ScriptLineEnds::Lf;
    std::u16string& text = edit.text;
    // Enough for any input, since no byte yields more than one unit.
    text.reserve(bytes.size());
    const auto escape = [&](std::string_view raw) {
        for (const char b : raw)
            text.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(b)));
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' && edit.lineEnds == ScriptLineEnds::CrLf && i + 1 < bytes.size() &&
            bytes[i + 1] == '\n') {
            text.push_back(u'\n');
            i += 2;
        } else if (b == 0 || b == '\r') {
            // In an Lf file the carriage return of a CR LF pair also lands here, so "a\r\nb\n"
            // keeps its mixed line ends when saved.
            escape(bytes.substr(i, 1));
            ++i;
        } else if (b < 0x80) {
            text.push_back(static_cast<char16_t>(b));
            ++i;
        } else {
            char32_t c = 0;
            const std::size_t length = DecodeSequence(bytes.substr(i), c);
            if (length == 0) {
                // Only one byte is given up, so decoding can resume at the next: E2 82 41 becomes
                // two escapes and a plain 'A'.
                escape(bytes.substr(i, 1));
                ++i;
            } else {
                // Escaped byte by byte: U+2028 is stored as DCE2 DC80 DCA8, and the encoder turns
                // these back into E2 80 A8.
                if (NeedsEscape(c))
                    escape(bytes.substr(i, length));
                else
                    AppendUtf16(text, c);
                i += length;
            }
        }
    }
    return edit;
}

std::string EncodeScriptText(std::u16string_view text, ScriptLineEnds lineEnds) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'\n') {
            if (lineEnds == ScriptLineEnds::CrLf)
                bytes.push_back('\r');
            bytes.push_back('\n');
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // The pair is tested before the escapes, since its second half may lie in the escape
            // range. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(bytes, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= kEscapeBase && u <= kEscapeBase + 0xFF) {
            bytes.push_back(static_cast<char>(u - kEscapeBase));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(bytes, 0xFFFD); // a half character the user somehow made
        } else {
            AppendUtf8(bytes, u);
        }
    }
    return bytes;
}

std::string ScriptRunBytes(std::u16string_view text, ScriptLineEnds lineEnds) {
    std::string bytes = EncodeScriptText(text, lineEnds);
    // Done after encoding, so that escaped carriage returns are caught as well. One byte replaces
    // one byte, and no multibyte UTF-8 character contains 0x0D, so lengths and characters stay
    // intact.
    std::replace(bytes.begin(), bytes.end(), '\r', ' ');
    return bytes;
}

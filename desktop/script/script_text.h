#pragma once
// A script file is bytes. The editor holds UTF-16 text, so the bytes are carried
// over in a way that gives every byte back on save: valid UTF-8 becomes its
// characters, and any byte that is not (a NUL, a carriage return that is no part of
// the file's line ends, a byte of broken UTF-8, or a character that the editor
// would take as a line or frame break) becomes a lone surrogate U+DC00 + byte,
// which no valid text can contain.
//
// Lines are separated by line feeds, as the script run counts them: a file whose
// every line feed follows a carriage return keeps CR LF line ends and shows them
// as plain line breaks; in any other file each carriage return is kept as a byte
// of its line.

#include <string>
#include <string_view>

enum class ScriptLineEnds { Lf, CrLf };

struct ScriptEditText {
    std::u16string text; // lines joined by u'\n'
    ScriptLineEnds lineEnds = ScriptLineEnds::Lf;
};

ScriptEditText DecodeScriptBytes(std::string_view bytes);
// The bytes of text (or of any part of it) as the file holds them.
std::string EncodeScriptText(std::u16string_view text, ScriptLineEnds lineEnds);
// What a run of the edit text reads: every carriage return a blank, as typed
// CR LF text runs like the file.
std::string ScriptRunBytes(std::u16string_view text, ScriptLineEnds lineEnds);

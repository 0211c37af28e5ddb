#pragma once
// Argument words of the script-built STR and BS writers.

#include <cstddef>
#include <span>
#include <string>

// Word i, or the empty word when the statement has fewer: its parser then reports
// it like any other word it does not accept.
inline const char* ScriptWordAt(std::span<const std::string> words, std::size_t i) {
    return i < words.size() ? words[i].c_str() : "";
}

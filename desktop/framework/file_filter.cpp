/*
 * Cuts a filter text at its bars, takes the pieces as pairs of name and patterns, and joins the
 * rewritten pairs with ";;". The pieces are views into the caller's text; only the returned string
 * owns its characters.
 */
#include "desktop/framework/file_filter.h"

#include <vector>

namespace {

std::vector<std::string_view> SplitBars(std::string_view text) {
    std::vector<std::string_view> parts;
    // A closing bar adds no piece after it: "A|*.a||" yields "A", "*.a" and "", and the pairing
    // loop leaves out the odd last piece.
    while (!text.empty()) {
        const std::size_t bar = text.find('|');
        parts.push_back(text.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    return parts;
}

std::string QtPatterns(std::string_view patterns) {
    std::string out;
    while (!patterns.empty()) {
        const std::size_t semicolon = patterns.find(';');
        std::string_view one = patterns.substr(0, semicolon);
        if (one == "*.*")
            one = "*";
        // Empty patterns are skipped, so "*.a;;*.b" becomes "*.a *.b" with single spaces.
        if (!one.empty()) {
            if (!out.empty())
                out += ' ';
            out += one;
        }
        if (semicolon == std::string_view::npos)
            break;
        patterns.remove_prefix(semicolon + 1);
    }
    return out;
}

// "All (*.avi;*.tim)" -> "All": Qt reads the last parenthesised part as patterns.
std::string_view NameWithoutPatterns(std::string_view name) {
    if (name.ends_with(')')) {
        // Only the last parenthesised part goes: "Clip (old) (*.a)" becomes "Clip (old)".
        const std::size_t open = name.rfind('(');
        if (open != std::string_view::npos)
            name = name.substr(0, open);
    }
    while (name.ends_with(' '))
        name.remove_suffix(1);
    return name;
}

} // namespace

std::string QtFileFilter(std::string_view pairs) {
    const std::vector<std::string_view> parts = SplitBars(pairs);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break; // the "||" that ends the list
        if (!out.empty())
            out += ";;";
        out += NameWithoutPatterns(parts[i]);
        out += " (";
        out += QtPatterns(parts[i + 1]);
        out += ')';
    }
    return out;
}

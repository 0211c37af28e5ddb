#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

// Exit codes of the program.
enum QuillonExit : int {
    kExitWritten = 0,        // at least one sector written
    kExitUsage = 1,          // wrong arguments
    kExitInputFailed = 2,    // the input cannot be opened or read
    kExitOutputFailed = 3,   // the output cannot be created or written
    kExitNothingWritten = 4, // the image held no sector to write
    kExitBadLength = 5,      // the input's length does not fit the record layout
};

// The whole program: `args` are the words after the program name. Messages go to
// `out` (banner, result) and `err` (usage, failures); returns the exit code.
int RunQuillon(std::string_view programName, std::span<const std::string> args, std::ostream& out,
               std::ostream& err);

} // namespace quillon

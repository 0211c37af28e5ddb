#pragma once
// The command line, read before any window exists:
//     -s script_file   check the script, and when that passes run it
//     -help            (or any other word beginning with '-') print the usage text
//     anything else    a document to open once the windows exist
// When options were given and no document, the program ends after the scan.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script_run_context.h"

class CConvEngine;

struct CommandLineScan {
    bool endProgram = false; // options and no document: the program ends here
    // 1 when a script could not be opened or a pass of one failed, else 0, so that
    // batch callers can tell.
    int exitStatus = 0;
    std::vector<std::string> documents; // in command-line order
};

// Where the command line's own texts go; the text is written as it is, with no
// line feed added.
using CommandLineOutput = std::function<void(std::string_view text)>;

// Standard output, unless standard input and standard output are both closed:
// then a box captioned "Usage". A failed write is ignored.
CommandLineOutput StandardCommandLineOutput();

// The usage text of the running build: the rights notice, the program name and
// the usage version.
std::string UsageText();

// Scans the words (program name excluded) left to right. Scripts run on the given
// engine with the warning handler as it is and no progress display; their
// statements go to the command table unless other commands are given.
CommandLineScan ScanCommandLine(std::span<const std::string> words, CConvEngine& engine,
                                const CommandLineOutput& output,
                                const ScriptCommandDispatcher& commands = {});

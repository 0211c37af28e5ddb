#include "app/command_line.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "engine/conv_engine.h"
#include "engine/script_parse_state.h"
#include "engine/script_run.h"
#include "platform/build_variant.h"
#include "platform/regular_file.h"
#include "platform/stdio_file.h"
#include "platform/ui_services.h"

namespace {

constexpr std::string_view kRightsNotice = "Vantrel streaming media authoring tools\n"
                                           "Copyright (C) the Vantrel developers\n"
                                           "All rights reserved.";

// What "Cannot open %s" shows for a -s that ends the command line.
constexpr std::string_view kNoScriptName = "(no file name)";

bool IsClosed(int fd) {
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The check pass and, when it passes, the execution pass. False when the file
// cannot be opened, a pass reported an error, or a statement failed and ended the
// run (on the command line a failing command's warning goes to the default
// handler, which marks nothing).
bool RunScriptPasses(const std::string* name, CConvEngine& engine, const CommandLineOutput& output,
                     const ScriptCommandDispatcher& commands) {
    // A script named by a FIFO or a directory is refused at once, never waited on.
    const StdioFile file(name ? OpenRegularFile(*name, "r") : nullptr);
    if (!file) {
        output("Cannot open " + (name ? *name : std::string(kNoScriptName)));
        return false;
    }
    ScriptParseState state;
    ScriptRunContext run(engine, state, commands);
    engine.m_check_only = true;
    if (!RunScriptFile(run, file.get(), 0))
        return false;
    std::rewind(file.get());
    engine.m_check_only = false;
    return RunScriptFile(run, file.get(), 0) && !state.stop;
}

} // namespace

CommandLineOutput StandardCommandLineOutput() {
    if (IsClosed(STDIN_FILENO) && IsClosed(STDOUT_FILENO))
        return [](std::string_view text) {
            Ui().MessageBox(nullptr, text, "Usage", MB_OK | MB_ICONINFORMATION);
        };
    return [](std::string_view text) { WriteAll(STDOUT_FILENO, text); };
}

std::string UsageText() {
    const BuildVariant& build = CurrentBuild();
    std::string text(kRightsNotice);
    text += "\n\n";
    // Both builds print the name "tovix" here; only the version tells them apart.
    text += "tovix [options]        (version ";
    text += build.usageVersion;
    text += ")\n"
            "    < options >\n"
            "        -s script_file\n"
            "        -help\n";
    return text;
}

CommandLineScan ScanCommandLine(std::span<const std::string> words, CConvEngine& engine,
                                const CommandLineOutput& output,
                                const ScriptCommandDispatcher& commands) {
    CommandLineScan scan;
    bool optionSeen = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-s") {
            const std::string* name = i + 1 < words.size() ? &words[++i] : nullptr;
            if (!RunScriptPasses(name, engine, output, commands))
                scan.exitStatus = 1;
            optionSeen = true;
        } else if (word.starts_with('-')) {
            output(UsageText());
            optionSeen = true;
        } else {
            scan.documents.push_back(word);
        }
    }
    scan.endProgram = optionSeen && scan.documents.empty();
    return scan;
}

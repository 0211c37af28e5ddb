// The usage text of both programs, as a user sees it from a terminal.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

#if defined(TOVIX_EXE_vantrel) && defined(TOVIX_EXE_tovix)

namespace {

// The status stays -1 when the program could not be started or did not exit normally, so a check
// for 0 fails in those cases too.
struct Output {
    int status = -1;
    std::string out;
};

// Standard output only; standard input is /dev/null and standard error dropped.
Output RunWithHelp(const char* program) {
    // The single quotes keep a program path with spaces together as one shell word; the path
    // itself must not contain a single quote.
    const std::string command = std::string("'") + program + "' -help </dev/null 2>/dev/null";
    Output result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    std::size_t n;
    // Reads to the end of the output before pclose, so the program is not cut off while it still
    // writes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int wstatus = pclose(pipe);
    // pclose returns a wait status, not an exit code; WEXITSTATUS has a meaning only after
    // WIFEXITED says the program exited by itself.
    if (wstatus != -1 && WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    return result;
}

TEST(ProgramUsage, EachBuildShowsItsNameAndVersion) {
    const struct {
        const char* program;
        const char* usageLine;
    } cases[] = {
        {TOVIX_EXE_tovix, "tovix [options]        (version 3.2)\n"},
        {TOVIX_EXE_vantrel, "vantrel [options]        (version 3.1 beta1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const Output r = RunWithHelp(c.program);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("Vantrel streaming media authoring tools\n"
                                     "Copyright (C) the Vantrel developers\n"
                                     "All rights reserved.\n"
                                     "\n") +
                             c.usageLine +
                             "    < options >\n"
                             "        -s script_file\n"
                             "        -help\n");
    }
}

} // namespace

#endif

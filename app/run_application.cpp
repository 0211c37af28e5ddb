#include "app/run_application.h"

#include <csignal>
#include <string>
#include <vector>

#include "app/vantrel_app.h"

int RunApplication(int argc, char** argv, DesktopStart desktop) {
    // A reader that has gone away makes a write fail, which the command line
    // ignores; it must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    // A program may be started with no name at all.
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    CVantrelApp& app = theApp();
    const CommandLineScan scan = app.InitApplication(words);
    if (scan.endProgram)
        return scan.exitStatus;

    return desktop(app, scan);
}

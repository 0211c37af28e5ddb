#include "app/run_application.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/vantrel_app.h"
#include "codec/encoder_threads.h"
#include "platform/heap_setup.h"

namespace {
// TOVIX_THREADS caps the threads the KOVA and XA encoders use (1: every encode on the
// calling thread); the output is the same whatever it is. A value that is not a count is said
// and left aside.
void ApplyThreadSetting() {
    const char* value = std::getenv("TOVIX_THREADS");
    if (!value || !*value)
        return;
    char* end = nullptr;
    errno = 0;
    const unsigned long threads = std::strtoul(value, &end, 10);
    if (*end != '\0' || errno != 0 || value[0] == '-' || threads < 1 || threads > 64) {
        std::fprintf(stderr,
                     "TOVIX_THREADS=%s is not a thread count from 1 to 64; the machine's "
                     "count is used.\n",
                     value);
        return;
    }
    SetEncoderThreadLimit(static_cast<unsigned>(threads));
}
} // namespace

int RunApplication(int argc, char** argv, DesktopStart desktop) {
    KeepLargeBlocksOnTheHeap();
    ApplyThreadSetting();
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

// tovix: the current build of the program.
#include "app/run_application.h"
#include "desktop/desktop_start.h"
#include "platform/build_variant.h"

int main(int argc, char** argv) {
    SetCurrentBuild(kTovixBuild);
    return RunApplication(argc, argv, RunDesktop);
}

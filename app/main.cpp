// tovix: the current build of the program.
#include "app/desktop_module.h"
#include "app/run_application.h"
#include "platform/build_variant.h"

int main(int argc, char** argv) {
    SetCurrentBuild(kTovixBuild);
    return RunApplication(argc, argv, RunDesktopModule);
}

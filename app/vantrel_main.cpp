// vantrel: the older build of the program.
#include "app/desktop_module.h"
#include "app/run_application.h"
#include "older/vantrel_build.h"

int main(int argc, char** argv) {
    SelectVantrelBuild();
    return RunApplication(argc, argv, RunDesktopModule);
}

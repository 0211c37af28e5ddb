// vantrel: the older build of the program.
#include "app/run_application.h"
#include "desktop/desktop_start.h"
#include "older/vantrel_build.h"

int main(int argc, char** argv) {
    SelectVantrelBuild();
    return RunApplication(argc, argv, RunDesktop);
}

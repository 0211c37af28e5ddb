#include "app/desktop_module.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/run_application.h"
#include "platform/build_variant.h"

namespace {
// The module is looked for beside the program's own file only: never in the current
// directory or on a search path that the environment sets.
std::string ModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (program.parent_path() / kDesktopModuleFile).string();
}
} // namespace

int RunDesktopModule(CVantrelApp& app, const CommandLineScan& scan) {
    const char* program = CurrentBuild().programName;
    const std::string path = ModulePath();
    std::string why = "the program's own directory is unknown";
    if (!path.empty()) {
        // Bound at once: a symbol missing is told here, not in the middle of a run.
        // The module stays loaded until the process ends.
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (auto entry = reinterpret_cast<DesktopEntry>(::dlsym(module, kDesktopEntryName)))
                return entry(&app, &scan);
        }
        const char* said = ::dlerror();
        why = said ? said : path + " has no " + kDesktopEntryName;
    }
    std::fprintf(stderr, "%s: cannot load the desktop (%s); run scripts with %s -s script_file\n",
                 program, why.c_str(), program);
    return kNoDesktopExitStatus;
}

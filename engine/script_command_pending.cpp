// Commands whose media classes and jobs are not in this tree yet: reported as
// unknown until they are.
#include "engine/script_command_routines.h"
#include "engine/script_executor.h"

namespace {
bool NotYet(ScriptWords words) {
    ReportUnknownScriptCommand(words);
    return false;
}
} // namespace

bool RunMakeAvCommand(ScriptWords w) {
    return NotYet(w);
}
bool RunMakeVCommand(ScriptWords w) {
    return NotYet(w);
}
bool RunEncodeCommand(ScriptWords w, ScriptVideoSource, ScriptVideoTarget, std::uint32_t) {
    return NotYet(w);
}
bool RunRawToAviCommand(ScriptWords w, ScriptVideoSource) {
    return NotYet(w);
}
bool RunWav2xaCommand(ScriptWords w) {
    return NotYet(w);
}
bool RunPcm2xaCommand(ScriptWords w) {
    return NotYet(w);
}

/*
 * Hands out one process-wide parse state, built on the first call.
 */
#include "engine/script_parse_state.h"

ScriptParseState& ScriptState() {
    static ScriptParseState state;
    return state;
}

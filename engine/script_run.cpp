#include "engine/script_run.h"

#include "codec/kova_tables.h"
#include "engine/script_parse_state.h"
#include "engine/script_parser.h"

namespace {

// The working tables saved when a pass starts and put back when it ends, also
// when a command throws.
class PassTables {
public:
    PassTables() {
        KovaGetTables(&m_saved);
        KovaSetDefaultTables();
    }
    ~PassTables() { KovaSetTables(&m_saved); }
    PassTables(const PassTables&) = delete;
    PassTables& operator=(const PassTables&) = delete;

private:
    KovaTables m_saved;
};

} // namespace

bool RunScriptFile(ScriptRunContext& run, std::FILE* script, int firstLine) {
    run.state.line = firstLine;
    run.scriptFile = script ? IdentityOfDescriptor(::fileno(script)) : std::nullopt;
    PassTables tables;
    return ParseScriptFile(run, script);
}

bool RunScriptText(ScriptRunContext& run, const char* text, std::uint32_t length, int firstLine) {
    run.state.line = firstLine;
    PassTables tables;
    return ParseScriptText(run, text, length);
}

// The script reader on hostile text: a check pass over the bytes as memory and as
// a file, then an execution pass whose statements run their words through every
// keyword and number parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "engine/conv_engine.h"
#include "engine/script_parse_state.h"
#include "engine/script_parser.h"
#include "platform/ui_services.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

struct SilentUi : UiServices {
    int MessageBox(WindowHandle, std::string_view, std::string_view, unsigned) override {
        return IDOK;
    }
};

bool ParseEveryWord(ScriptRunContext& run, std::span<const std::string> words) {
    ScriptWordErrorReporter& report = run.WordErrors();
    for (const auto& w : words) {
        const char* word = w.c_str();
        std::uint32_t u = 0;
        std::uint16_t h = 0;
        std::uint8_t b = 0;
        double d = 0;
        const char* name = nullptr;
        ParseCdromSpeed(&u, word, report);
        ParseFrameRate(&d, word, report);
        ParseChannelCount(&h, word, report);
        ParseFormatName(&name, word, report);
        ParseKovaVersion(&b, word, report);
        ParseLimitSize(&u, word, report);
        ParsePcmFrequency(&u, word, report);
    }
    return words.size() != 3; // a statement of two arguments ends the run
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentUi ui;
    SetUiServices(&ui);
    CConvEngine& engine = Engine();
    ScriptParseState state;
    ScriptRunContext run(engine, state, ParseEveryWord);
    const char* text = reinterpret_cast<const char*>(data);

    engine.m_check_only = true;
    state.line = 0;
    ParseScriptText(run, text, size);

    if (std::FILE* f = std::tmpfile()) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::rewind(f);
        state.line = 5;
        ParseScriptFile(run, f);
        std::fclose(f);
    }

    engine.m_check_only = false;
    state.line = 0;
    ParseScriptText(run, text, size);
    engine.m_check_only = true;
    return 0;
}

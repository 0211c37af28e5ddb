/*
 * Feeds script text to the parser and turns what follows into strings that tests can compare.
 * ScriptFixture points both recorders at one events vector, which its dispatcher also writes to,
 * so boxes, highlights and statements can be checked in the order they happened. SetUp has to run
 * before a parse, as it installs the UI services and the dispatcher; TearDown withdraws them
 * because the engine and the services outlast a single test.
 */
#pragma once
// What the script tests share: boxes and highlights recorded, statements recorded
// by an installed dispatcher, the engine reset around each test.

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/script_executor.h"
#include "engine/script_parse_state.h"
#include "engine/script_parser.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

struct BoxRecorder : UiServices {
    std::vector<std::string> boxes;          // the texts of boxes titled "Warning"
    std::vector<std::string>* log = nullptr; // also into this event log
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        EXPECT_EQ(caption, "Warning");
        boxes.emplace_back(text);
        if (log)
            log->push_back("box " + std::string(text));
        return IDOK;
    }
};

// log must be set before the first call, since it is used without a null test;
// ScriptFixture::SetUp does that.
struct LineRecorder : ScriptLineView {
    std::vector<std::string>* log = nullptr;
    void HighlightLines(int first, int last) override {
        log->push_back("show " + std::to_string(first) + "-" + std::to_string(last));
    }
    void ClearHighlight() override { log->push_back("clear"); }
};

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine() = CConvEngine();
        Engine().m_check_only = false;
        ui.log = &events;
        view.log = &events;
        SetUiServices(&ui);
        SetDispatcher([this](std::span<const std::string> words) {
            // Words are joined by single spaces: {"Look", "a"} is recorded as "Look a".
            std::string s;
            for (const auto& w : words)
                s += (s.empty() ? "" : " ") + w;
            statements.push_back(s);
            events.push_back("run " + s);
            return dispatchResult;
        });
    }
    void TearDown() override {
        SetUiServices(nullptr);
        ResetWarningHandler();
        Engine() = CConvEngine();
    }
    // What the run's statements go to; null: the command table.
    void SetDispatcher(std::function<bool(std::span<const std::string>)> commands) {
        // commands is captured by value, so the dispatcher stays usable after this call returns.
        if (commands)
            run.dispatch = [commands](ScriptRunContext&, std::span<const std::string> words) {
                return commands(words);
            };
        else
            run.dispatch = nullptr;
    }
    bool ParseText(std::string_view text, int firstLine = 0) {
        state.line = firstLine;
        return ParseScriptText(run, text.data(), text.size());
    }
    bool ParseFile(std::string_view text, int firstLine = 0) {
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        // Without the rewind the parser would start at the end of the text just written.
        std::rewind(f);
        state.line = firstLine;
        const bool ok = ParseScriptFile(run, f);
        std::fclose(f);
        return ok;
    }

    ScriptParseState state;
    ScriptRunContext run{Engine(), state};
    BoxRecorder ui;
    LineRecorder view;
    std::vector<std::string> events;
    std::vector<std::string> statements;
    // Read through this at each statement, so a test may change it after SetUp.
    bool dispatchResult = true;
};

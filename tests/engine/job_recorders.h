#pragma once
// Stand-ins for what a window lends to a job: a gauge and a caption that record
// every call in a shared log, so a test can check the order of progress steps.

#include <string>
#include <string_view>
#include <vector>

#include "engine/conv_engine.h"

namespace test_support {

using Strings = std::vector<std::string>;

struct Gauge : JobGauge {
    Strings* log = nullptr;
    bool SetRange(int min, int max) override {
        log->push_back("range " + std::to_string(min) + ".." + std::to_string(max));
        return true;
    }
    bool SetPos(int pos) override {
        log->push_back("pos " + std::to_string(pos));
        return true;
    }
    void Invalidate() override { log->push_back("invalidate"); }
};

struct Caption : JobCaption {
    Strings* log = nullptr;
    bool alive = true;
    bool IsWindow() const override { return alive; }
    void SetText(std::string_view text) override {
        log->push_back("caption '" + std::string(text) + "'");
    }
};

} // namespace test_support

#pragma once
// A message-box service for tests: records every box and answers OK.

#include "platform/ui_services.h"

#include <string>
#include <string_view>
#include <vector>

struct RecordingUi : UiServices {
    struct Box {
        std::string text, caption;
        unsigned style;
        WindowHandle owner;
    };
    std::vector<Box> boxes;
    int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                   unsigned style) override {
        boxes.push_back({std::string(text), std::string(caption), style, owner});
        return IDOK;
    }
};

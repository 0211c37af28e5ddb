/*
 * Gathers warning texts in one shared static list. Constructing a capture empties the list and
 * installs the recording handler, and destroying it calls ResetWarningHandler, so two captures
 * alive at once would mix their texts.
 */
#pragma once
// Collects the texts that reach the warning road during a test.

#include <string>
#include <vector>

#include "platform/warning.h"

class WarningCapture {
public:
    WarningCapture() {
        Seen().clear();
        SetWarningHandler(&Record);
    }
    ~WarningCapture() { ResetWarningHandler(); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    const std::vector<std::string>& Texts() const { return Seen(); }
    void Clear() { Seen().clear(); }

private:
    // Static, because the handler is a plain function pointer with no object behind it.
    static std::vector<std::string>& Seen() {
        static std::vector<std::string> seen;
        return seen;
    }
    static int Record(const char* text) {
        Seen().emplace_back(text);
        return 0;
    }
};

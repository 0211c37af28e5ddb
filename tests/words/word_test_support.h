/*
 * Lets a test fixture serve as the reporter it passes to a parser, so that refusals land in a list
 * the test can read.
 */
#pragma once
// Records the texts of refused words instead of showing them.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "words/script_keywords.h"

class WordMisses : public ::testing::Test, public ScriptWordErrorReporter {
protected:
    void SetUp() override { Misses().clear(); }
    void ReportWordError(const char* text) override { Misses().emplace_back(text); }
    ScriptWordErrorReporter& Report() { return *this; }
    // One list serves all fixture objects, which is why SetUp empties it.
    static std::vector<std::string>& Misses() {
        static std::vector<std::string> misses;
        return misses;
    }
};

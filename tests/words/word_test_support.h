#pragma once
// Records the texts of refused words instead of showing them.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "words/script_keywords.h"

class WordMisses : public ::testing::Test {
protected:
    void SetUp() override {
        Misses().clear();
        SetScriptWordErrorReporter([](const char* text) { Misses().emplace_back(text); });
    }
    void TearDown() override { SetScriptWordErrorReporter(nullptr); }
    static std::vector<std::string>& Misses() {
        static std::vector<std::string> misses;
        return misses;
    }
};

#include "engine/script_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

#include "codec/kova_tables.h"
#include "engine/q_matrix.h"
#include "script_test_support.h"

namespace {

bool SameTables(const KovaTables& a, const KovaTables& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

KovaTables CurrentTables() {
    KovaTables t;
    KovaGetTables(&t);
    return t;
}

// The program's own tables before a pass: matrices that are not the built-in ones.
class ScriptRunFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        std::uint8_t luma[64];
        std::uint8_t chroma[64];
        std::fill(std::begin(luma), std::end(luma), std::uint8_t{7});
        std::fill(std::begin(chroma), std::end(chroma), std::uint8_t{9});
        KovaSetDefaultTables();
        KovaLoadQMatrices(luma, chroma);
        before = CurrentTables();
        // SetQ sets the luma matrix to 3s; Look records the luma matrix in force.
        SetDispatcher([this](std::span<const std::string> words) {
            if (words[0] == "SetQ") {
                std::uint8_t q[64];
                std::fill(std::begin(q), std::end(q), std::uint8_t{3});
                KovaSetQ(true, q);
            } else {
                seenLumaQ.push_back(CurrentTables().lumaQ[0]);
            }
            return true;
        });
    }
    void TearDown() override {
        KovaSetDefaultTables();
        ScriptFixture::TearDown();
    }

    bool RunFile(std::string_view text, int firstLine) {
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        const bool ok = RunScriptFile(run, f, firstLine);
        std::fclose(f);
        return ok;
    }

    KovaTables before{};
    std::vector<int> seenLumaQ;
};

// Each pass starts from the built-in tables, a SetQ lasts to the end of its pass,
// and the program's own tables are back afterwards; for a file and for a text.
TEST_F(ScriptRunFixture, PassStartsFromBuiltInTablesAndRestoresTheProgramsOwn) {
    const std::string_view script = "Look(a); SetQ(b); Look(c);";
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "text");
        seenLumaQ.clear();
        const bool ok = fromFile ? RunFile(script, 0)
                                 : RunScriptText(run, script.data(),
                                                 static_cast<std::uint32_t>(script.size()), 0);
        EXPECT_TRUE(ok);
        EXPECT_EQ(seenLumaQ, (std::vector<int>{KovaDefaultQMatrix[0], 3}));
        EXPECT_TRUE(SameTables(CurrentTables(), before));
    }
}

// A failing pass also restores the tables, and reports its lines from the first
// line number given (messages count from 1).
TEST_F(ScriptRunFixture, FailedPassRestoresTablesAndCountsLinesFromTheFirstLine) {
    Engine().m_check_only = true;
    const std::string_view script = "Look(a);\nLook(b";
    EXPECT_FALSE(RunScriptText(run, script.data(), static_cast<std::uint32_t>(script.size()), 10));
    EXPECT_TRUE(SameTables(CurrentTables(), before));
    EXPECT_TRUE(seenLumaQ.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].starts_with("Line 12: ")) << ui.boxes[0];

    Engine().m_check_only = false;
    ui.boxes.clear();
    EXPECT_FALSE(RunFile("SetQ(a);\nLook(b", 0));
    EXPECT_TRUE(SameTables(CurrentTables(), before));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].starts_with("Line 2: ")) << ui.boxes[0];
}

// A text longer than a 16-bit count is read to its end, not cut short.
TEST_F(ScriptRunFixture, LongTextIsReadToItsEnd) {
    std::string script(70000, ' ');
    script += "Look(end);";
    EXPECT_TRUE(RunScriptText(run, script.data(), static_cast<std::uint32_t>(script.size()), 0));
    EXPECT_EQ(seenLumaQ.size(), 1u);
}

} // namespace

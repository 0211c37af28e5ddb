// The command dispatcher in-process: finding a command by name and word count,
// and the Q matrix commands, which need no media.
#include "engine/script_commands.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "codec/kova_tables.h"
#include "engine/q_matrix.h"
#include "engine/script_run.h"
#include "media/temp_dir.h"
#include "platform/build_variant.h"
#include "script_test_support.h"

namespace {

// Returns a copy of the tables in force, so a test can hold the state from before a command and
// compare it with the state after.
KovaTables CurrentTables() {
    KovaTables t;
    KovaGetTables(&t);
    return t;
}

// Builds the word list as the dispatcher receives it: command name first, then the block, then the
// values. With RisingValues that makes 2 + 64 = 66 words. The block is passed on unchecked so that
// tests can send bad ones.
std::vector<std::string> SetQWords(const std::string& block, std::vector<std::string> values) {
    std::vector<std::string> words{"SetQ", block};
    words.insert(words.end(), values.begin(), values.end());
    return words;
}

// 64 value words 10, 11, ..., 73.
std::vector<std::string> RisingValues() {
    // Each value differs from its neighbours, is nonzero and fits a byte, so an entry holding 10 +
    // i shows that word i landed at index i.
    std::vector<std::string> v(64);
    for (int i = 0; i < 64; ++i)
        v[i] = std::to_string(10 + i);
    return v;
}

// The Kova tables are shared by the whole process, so this fixture resets them on both sides of a
// test: a matrix left by one test would otherwise show up in the next one's before snapshot.
class ScriptCommands : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Clears the dispatcher the base fixture may have set. Most tests here call
        // DispatchScriptCommand directly, and the one that needs a hook installs its own.
        SetDispatcher(nullptr);
        KovaSetDefaultTables();
    }
    void TearDown() override {
        KovaSetDefaultTables();
        ScriptFixture::TearDown();
    }
    // Runs the text as a command-line run does: a check pass, then the execution pass.
    bool RunTwoPasses(const std::string& text) {
        // The same text is read twice from its start. If the check pass fails, the function
        // returns before the flag is cleared, so the engine stays in check mode and nothing is
        // executed.
        Engine().m_check_only = true;
        if (!RunScriptText(run, text.data(), static_cast<std::uint32_t>(text.size()), 0))
            return false;
        Engine().m_check_only = false;
        return RunScriptText(run, text.data(), static_cast<std::uint32_t>(text.size()), 0);
    }
};

TEST_F(ScriptCommands, TableRowsAreFoundByExactNameAndWordCount) {
    // Every row is reached with its own count and no other.
    for (const ScriptCommand& row : ScriptCommandTable) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.run, nullptr);
        const auto same = std::count_if(
            ScriptCommandTable.begin(), ScriptCommandTable.end(),
            [&](const ScriptCommand& r) { return std::strcmp(r.name, row.name) == 0; });
        // The row counts itself, so 1 means that no other row has this name, whatever its word
        // count.
        EXPECT_EQ(same, 1);
    }
    // The counts include the command name. Pack1ch below takes 7 words, 3 + 4 * 1: name, output
    // and one flag, then four words per channel; 32 channels give 131. The indexes 0 and 35 also
    // pin the row order, so a row inserted before them breaks these lines.
    EXPECT_EQ(ScriptCommandTable[0].words, 12u);          // MakeAv
    EXPECT_EQ(ScriptCommandTable[35].words, 3u + 4 * 32); // Pack32ch
}

TEST_F(ScriptCommands, UnknownNamesAndWrongCountsAreReportedInTheStatementForm) {
    state.startLine = 4;
    struct Case {
        std::vector<std::string> words;
        std::string box;
    };
    // The three misses are a known name with too few words, a name that differs from MakeV in
    // letter case, and a command without its block. The reported argument count is the word count
    // less the name: 8 words give 7 arguments.
    const Case cases[] = {
        {{"MakeV", "a", "b", "c", "d", "e", "f", "g"},
         "Line 5: 'MakeV' with 7 arguments: Unknown function"},
        {{"makev", "a", "strKOVA", "o", "x2", "15fps", "1", "FALSE", "FALSE"},
         "Line 5: 'makev' with 8 arguments: Unknown function"},
        {{"SetDefaultQ"}, "Line 5: 'SetDefaultQ' with 0 arguments: Unknown function"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        EXPECT_FALSE(DispatchScriptCommand(run, c.words));
        EXPECT_EQ(ui.boxes, std::vector<std::string>{c.box});
    }
    // An empty list has no name to report, so it fails without a box.
    ui.boxes.clear();
    EXPECT_FALSE(DispatchScriptCommand(run, ScriptWords{}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptCommands, SetQStoresTheMatrixAndNeverAZero) {
    std::vector<std::string> values = RisingValues();
    values[5] = "0";
    values[6] = "abc"; // no digits: read as 0, like atoi
    values[7] = "255";
    const KovaTables before = CurrentTables();
    ASSERT_TRUE(DispatchScriptCommand(run, SetQWords("C", values)));
    const KovaTables after = CurrentTables();
    for (int i = 0; i < 64; ++i) {
        // Entries 5 and 6 are stored as 1 in place of 0, 255 is the largest value an entry holds,
        // and the others keep their own number, for example 18 at index 8.
        const int expected = i == 5 || i == 6 ? 1 : i == 7 ? 255 : 10 + i;
        EXPECT_EQ(after.chromaQ[i], expected) << i;
    }
    // Setting C must leave the Y matrix and the cosine table as they were, byte for byte.
    EXPECT_EQ(std::memcmp(after.lumaQ, before.lumaQ, 64), 0);
    EXPECT_EQ(std::memcmp(after.cosine, before.cosine, sizeof after.cosine), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptCommands, SetQRefusesABadBlockOrValueAndChangesNothing) {
    std::vector<std::string> values = RisingValues();
    const KovaTables before = CurrentTables();
    // Block names are case-sensitive, and a bad one gives a single message even though all 64
    // values are good.
    EXPECT_FALSE(DispatchScriptCommand(run, SetQWords("y", values)));
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"Invalid block name(Y/C): y"});

    // A value that does not fit a matrix entry is refused, not wrapped; every bad
    // one is named.
    ui.boxes.clear();
    // The bad values stand first and last, so the whole list has to be checked before anything is
    // stored. Wrapped to eight bits, 256 would become 0; the other value does not even fit 32
    // bits.
    values[0] = "256";
    values[63] = "99999999999";
    EXPECT_FALSE(DispatchScriptCommand(run, SetQWords("Y", values)));
    EXPECT_EQ(ui.boxes,
              (std::vector<std::string>{"Invalid Q value: 256", "Invalid Q value: 99999999999"}));
    const KovaTables after = CurrentTables();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(ScriptCommands, SetDefaultQRestoresOneBlock) {
    // Both blocks are changed first. Restoring C must then leave Y with the script's values, which
    // the 10 at index 0 shows.
    ASSERT_TRUE(DispatchScriptCommand(run, SetQWords("Y", RisingValues())));
    ASSERT_TRUE(DispatchScriptCommand(run, SetQWords("C", RisingValues())));
    ASSERT_TRUE(DispatchScriptCommand(run, std::vector<std::string>{"SetDefaultQ", "C"}));
    const KovaTables t = CurrentTables();
    EXPECT_EQ(std::memcmp(t.chromaQ, KovaDefaultQMatrix, 64), 0);
    EXPECT_EQ(t.lumaQ[0], 10);
    // The block must match as a whole word: "Cb" is refused although it begins with a valid name.
    EXPECT_FALSE(DispatchScriptCommand(run, std::vector<std::string>{"SetDefaultQ", "Cb"}));
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"Invalid block name(Y/C): Cb"});
}

TEST_F(ScriptCommands, SetQLastsUntilTheEndOfThePass) {
    // The program's own matrices, as the settings loaded them.
    std::uint8_t own[64];
    std::fill(std::begin(own), std::end(own), std::uint8_t{7});
    KovaLoadQMatrices(own, own);
    const KovaTables before = CurrentTables();

    std::vector<std::uint8_t> seen;
    // Look is a probe known only to this test: it notes one Y entry at its point in the script,
    // and other statements go to the real dispatcher. The text is read twice, yet only three
    // values are noted, since the check pass runs no statement.
    SetDispatcher([&](std::span<const std::string> words) {
        if (words[0] == "Look") {
            seen.push_back(CurrentTables().lumaQ[1]);
            return true;
        }
        return DispatchScriptCommand(run, words);
    });
    // Gives "SetQ(Y, 10, 11, ..., 73);", so entry 1 becomes 11.
    std::string setq = "SetQ(Y";
    for (const std::string& v : RisingValues())
        setq += ", " + v;
    setq += ");\n";
    ASSERT_TRUE(RunTwoPasses("Look(a);\n" + setq + "Look(b);\nSetDefaultQ(Y);\nLook(c);\n"));
    // Built-in at the start of the pass, then the script's, then built-in again.
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{KovaDefaultQMatrix[1], 11, KovaDefaultQMatrix[1]}));
    // The matrices loaded before the run are back afterwards, although the pass itself began from
    // the built-in ones.
    const KovaTables after = CurrentTables();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ScriptCommands, AFailingStatementStopsTheRunWithItsReport) {
    EXPECT_FALSE(RunTwoPasses("SetDefaultQ(Y);\nSetDefaultQ(\n  Z);\nSetDefaultQ(C, C);\n"));
    EXPECT_EQ(ui.boxes, std::vector<std::string>{
                            "Line 2: Invalid block name(Y/C): Z in function 'SetDefaultQ'"});
}

TEST_F(ScriptCommands, OlderBuildPacksWithASubHeaderFlagPerChannel) {
    BuildVariant older = kTovixBuild;
    older.packSubHeaderFlag = true;
    SetCurrentBuild(older);
    // The build setting outlives the test, and a failed ASSERT returns early, so a destructor puts
    // it back on every way out.
    struct Restore {
        ~Restore() { SetCurrentBuild(kTovixBuild); }
    } restore;
    TempDir dir("pack_older");
    // One 2048-byte video sector: id 0x0160, type 0x8001.
    std::vector<std::uint8_t> video(2048, 0x33);
    // Both 16-bit fields are stored low byte first.
    video[0] = 0x60, video[1] = 0x01, video[2] = 0x01, video[3] = 0x80;
    dir.Write("v.str", video);
    const std::string out = dir / "out.str";
    const std::string in = dir / "v.str";

    // FALSE: 2048-byte video sectors, wrapped behind the video subheader.
    EXPECT_TRUE(DispatchScriptCommand(
        run, std::vector<std::string>{"Pack1ch", out, "TRUE", in, "FALSE", "0", "0"}));
    const std::vector<std::uint8_t> pack = [&] {
        std::ifstream f(out, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
    }();
    // The 2048 data bytes follow an 8-byte subheader, and 280 more bytes fill the sector up to
    // 2336. Pack byte 108 is therefore byte 100 of the video sector, past the four bytes set
    // above.
    ASSERT_EQ(pack.size(), 2336u);
    EXPECT_EQ(pack[2], 0xC8);
    EXPECT_EQ(pack[8 + 100], 0x33);

    // The file type words of the newer build are no flags here.
    EXPECT_FALSE(DispatchScriptCommand(
        run, std::vector<std::string>{"Pack1ch", out, "TRUE", in, "1", "0", "0"}));
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"Invalid value for subheader flag: 1"});
}

} // namespace

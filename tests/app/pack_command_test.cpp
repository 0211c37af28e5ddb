// Pack commands through the program: channel words, idle channels, failing
// channels and the output they leave.
#include <algorithm>
#include <gtest/gtest.h>

#include "script_command_program.h"

#ifdef TOVIX_EXE_tovix

namespace {

constexpr std::size_t kSector = 2336;
constexpr std::size_t kVideoSector = 2048;

// An XA-like file: sectors with an audio subheader on channel 5 and a fill byte.
std::vector<std::uint8_t> XaSectors(int count) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t sub[8] = {0, 5, 0x64, 0x01, 0, 5, 0x64, 0x01};
        b.insert(b.end(), sub, sub + 8);
        b.resize(b.size() + kSector - 8, static_cast<std::uint8_t>(0x10 + i));
    }
    return b;
}

// 2048-byte STR video sectors: id 0x0160, type 0x8001, then a fill byte.
std::vector<std::uint8_t> VideoSectors(int count) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t head[4] = {0x60, 0x01, 0x01, 0x80};
        b.insert(b.end(), head, head + 4);
        b.resize(b.size() + kVideoSector - 4, static_cast<std::uint8_t>(0x20 + i));
    }
    return b;
}

class PackCommand : public ScriptProgramTest {
protected:
    void SetUp() override {
        dir.Write("a.xa", XaSectors(3));
        dir.Write("b.str", VideoSectors(2));
    }
    // Sector c of round r in a 2336-byte pack of n channels.
    std::vector<std::uint8_t> Sector(const std::vector<std::uint8_t>& pack, int n, int r, int c) {
        const auto at = static_cast<std::ptrdiff_t>((r * n + c) * kSector);
        return {pack.begin() + at, pack.begin() + at + static_cast<std::ptrdiff_t>(kSector)};
    }
};

bool AllZero(const std::vector<std::uint8_t>& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
}

TEST_F(PackCommand, ChannelsNamedNoneStayIdleWhateverTheirWords) {
    const ProgramRun r = RunScript(
        "Pack4ch(out.str, TRUE, a.xa, 0, 0, 0, b.str, 1, 2, 1, none, x, y, z, none, 9, 9, 9);\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::uint8_t> pack = FileBytes("out.str");
    // Three rounds: the XA file's 3 sectors; the video's 2 and one null sector.
    ASSERT_EQ(pack.size(), 3 * 4 * kSector);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto xa = Sector(pack, 4, round, 0);
        EXPECT_EQ(xa[1], 0);
        EXPECT_EQ(xa[5], 0);
        EXPECT_EQ(xa[2], round == 2 ? 0xE4 : 0x64); // the last one ends the file
        EXPECT_EQ(xa[100], 0x10 + round);
        EXPECT_TRUE(AllZero(Sector(pack, 4, round, 2)));
        EXPECT_TRUE(AllZero(Sector(pack, 4, round, 3)));
    }
    const auto video = Sector(pack, 4, 0, 1);
    EXPECT_EQ(video[1], 1);
    EXPECT_EQ(video[5], 1);
    EXPECT_EQ(video[2], 0x48);
    EXPECT_EQ(video[10] | video[11] << 8, 0x8001 | 1 << 10); // the channel in bits 10-14
    EXPECT_EQ(Sector(pack, 4, 1, 1)[2], 0xC8);
    EXPECT_TRUE(AllZero(Sector(pack, 4, 2, 1))); // the null terminating sector
}

TEST_F(PackCommand, AChannelThatCannotBeOpenedLeavesAnEmptyOutputAndStopsTheRun) {
    dir.Write("c.xa", XaSectors(1));
    dir.Write("out.str", {1, 2, 3});
    const ProgramRun r = RunScript("Pack4ch(out.str, FALSE, a.xa, 0, 0, 0, b.str, 1, 0, 0,\n"
                                   "        missing.xa, 0, 0, 0, c.xa, 0, 0, 0);\n"
                                   "SetDefaultQ(never);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: Cannot open missing.xa\n");
    // The output was emptied when it was opened and stays on disk.
    EXPECT_TRUE(Exists("out.str"));
    EXPECT_TRUE(FileBytes("out.str").empty());
}

TEST_F(PackCommand, RefusedWordsAreNamedAndTheFirstFailingChannelEndsTheChecks) {
    struct Case {
        std::string statement;
        std::string err;
        bool outputMade; // opened (and left empty) or never opened
    };
    const Case cases[] = {
        {"Pack2ch(out.str, true, a.xa, 0, 0, 0, b.str, 1, 0, 0);",
         "Invalid value for subheader flag: true", false},
        {"Pack2ch(out.str, TRUE, a.xa, 3, 0, 0, b.str, 9, 9, 9);", "Invalid value for file type: 3",
         true},
        {"Pack2ch(out.str, TRUE, a.xa, 0, 3, 0, b.str, 1, 0, 0);",
         "Invalid value for termination type: 3", true},
        // A count of terminating sectors beyond 16 bits is refused, not wrapped.
        {"Pack2ch(out.str, TRUE, a.xa, 0, 1, 65536, b.str, 1, 0, 0);", "Invalid length: 65536",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const ProgramRun r = RunScript(c.statement + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Warning: Line 1: " + c.err + " in function 'Pack2ch'\n");
        EXPECT_EQ(Exists("out.str"), c.outputMade);
        if (c.outputMade) {
            EXPECT_TRUE(FileBytes("out.str").empty());
        }
        std::filesystem::remove(dir / "out.str");
    }
}

TEST_F(PackCommand, AnOutputThatIsOneOfItsInputsIsRefusedUntouched) {
    const std::vector<std::uint8_t> before = FileBytes("a.xa");
    const ProgramRun r = RunScript("Pack2ch(./a.xa, TRUE, b.str, 1, 0, 0, a.xa, 0, 0, 0);\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Line 1: Output ./a.xa is the same file as input a.xa in function "
                         "'Pack2ch'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FileBytes("a.xa"), before);
}

} // namespace

#endif

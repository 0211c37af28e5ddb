// Both programs as a user runs them: the usage text and the Pack commands' channel
// words, where the older build takes a sub-header flag in place of a file type.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/script_command_program.h"

#if defined(TOVIX_EXE_vantrel) && defined(TOVIX_EXE_tovix)

namespace {

class BothPrograms : public ScriptProgramTest {
protected:
    ProgramRun RunScriptWith(const char* program, const std::string& text) {
        std::ofstream(dir / "job.scr", std::ios::binary) << text;
        return RunProgram(program, {"-s", "job.scr"});
    }
};

TEST_F(BothPrograms, UsageShowsEachBuildsVersion) {
    const struct {
        const char* program;
        const char* usageLine;
    } cases[] = {
        {TOVIX_EXE_tovix, "tovix [options]        (version 3.2)\n"},
        {TOVIX_EXE_vantrel, "tovix [options]        (version 3.1 beta1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const ProgramRun r = RunProgram(c.program, {"-help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string("Vantrel streaming media authoring tools\n"
                                     "Copyright (C) the Vantrel developers\n"
                                     "All rights reserved.\n"
                                     "\n") +
                             c.usageLine +
                             "    < options >\n"
                             "        -s script_file\n"
                             "        -help\n");
    }
}

// An XA-like sector with its subheader and a 2048-byte STR video sector, packed in
// two channels: the same pack in both builds, each with its own channel words.
TEST_F(BothPrograms, PackChannelWords) {
    std::vector<std::uint8_t> xa(2336, 0x11);
    const std::uint8_t sub[8] = {0, 5, 0x64, 0x01, 0, 5, 0x64, 0x01};
    std::copy(sub, sub + 8, xa.begin());
    std::vector<std::uint8_t> video(2048, 0x22);
    const std::uint8_t head[4] = {0x60, 0x01, 0x01, 0x80};
    std::copy(head, head + 4, video.begin());
    dir.Write("a.xa", xa);
    dir.Write("b.str", video);

    struct Case {
        const char* program;
        const char* xaWord;
        const char* videoWord;
        const char* refused; // the message, or null when the pack is made
    };
    const Case cases[] = {
        {TOVIX_EXE_tovix, "0", "1", nullptr},
        {TOVIX_EXE_vantrel, "TRUE", "FALSE", nullptr},
        {TOVIX_EXE_tovix, "TRUE", "1", "Invalid value for file type: TRUE"},
        {TOVIX_EXE_vantrel, "0", "FALSE", "Invalid value for subheader flag: 0"},
        // No data channels in the older build.
        {TOVIX_EXE_vantrel, "TRUE", "2", "Invalid value for subheader flag: 2"},
    };
    std::vector<std::uint8_t> firstPack;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.xaWord + " " + c.videoWord);
        std::filesystem::remove(dir / "out.str");
        const ProgramRun r =
            RunScriptWith(c.program, std::string("Pack2ch(out.str, TRUE, a.xa, ") + c.xaWord +
                                         ", 0, 0, b.str, " + c.videoWord + ", 0, 0);\n");
        if (c.refused) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err,
                      std::string("Warning: Line 1: ") + c.refused + " in function 'Pack2ch'\n");
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::vector<std::uint8_t> pack = FileBytes("out.str");
        ASSERT_EQ(pack.size(), 2u * 2336);
        EXPECT_EQ(pack[100], 0x11);
        EXPECT_EQ(pack[2336 + 2], 0xC8); // the video sector behind its own subheader
        EXPECT_EQ(pack[2336 + 8 + 100], 0x22);
        if (firstPack.empty())
            firstPack = pack;
        else
            EXPECT_EQ(pack, firstPack);
    }
}

} // namespace

#endif

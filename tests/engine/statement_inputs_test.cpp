#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/script_command_words.h"
#include "engine/script_parse_state.h"
#include "media/mov_base.h"
#include "media/temp_dir.h"
#include "platform/dir_search.h"

namespace {

namespace fs = std::filesystem;

struct ReportRecorder : ScriptWordErrorReporter {
    std::vector<std::string> texts;
    void ReportWordError(const char* text) override { texts.emplace_back(text); }
};

// An output that is an input by any name (a hard link, a symbolic one, another
// spelling) is refused with the name the input was given, also when outputs that do
// not exist come first (as the first frames of a new sequence do); one that exists
// and is no input passes, as does one that does not exist.
TEST(StatementInputs, AnOutputThatIsAnInputByAnyNameIsRefused) {
    TempDir dir("inputs");
    dir.Write("in0.rgb", {1});
    dir.Write("in1.rgb", {2});
    dir.Write("other.bs", {3});
    fs::create_hard_link(dir / "in1.rgb", dir / "hard.bs");
    fs::create_symlink(dir / "in0.rgb", dir / "soft.bs");

    ScriptParseState state;
    const ScriptRunContext run{Engine(), state};
    StatementInputs inputs(run);
    for (const char* name : {"in0.rgb", "in0.rgb", "in1.rgb", "missing.rgb"})
        inputs.Add(dir / name);

    struct Case {
        std::string output;
        std::string input; // the one it is refused as, empty when it passes
    };
    const Case cases[] = {
        {dir / "new0.bs", ""},        {dir / "new1.bs", ""},
        {dir / "hard.bs", "in1.rgb"}, {dir / "other.bs", ""},
        {dir / "soft.bs", "in0.rgb"}, {(dir.Path() / "." / "in1.rgb").string(), "in1.rgb"},
        {dir / "missing.rgb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ReportRecorder report;
        EXPECT_EQ(inputs.Refuse(c.output, report), !c.input.empty());
        if (c.input.empty())
            EXPECT_TRUE(report.texts.empty());
        else
            EXPECT_EQ(report.texts,
                      std::vector<std::string>{"Output " + c.output +
                                               " is the same file as input " + (dir / c.input)});
    }
}

// A writer of numbered frame files dir/f0000.bs, dir/f0001.bs, ...
class NumberedFrames : public CMovVideo {
public:
    explicit NumberedFrames(std::string dir) : m_dir(std::move(dir)) {}
    std::string FrameFileName(std::int32_t index) const override {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.bs", static_cast<int>(index));
        return m_dir + name;
    }

private:
    std::string m_dir;
};

// Frame files that do not exist are passed over from their directory's listing, but
// one among them that is an input by another name is still refused, as is every frame
// file of a directory that cannot be listed (it is looked up by name instead).
TEST(StatementInputs, AFrameFileThatIsAnInputIsRefusedAmongNewOnes) {
    TempDir dir("frames");
    dir.Write("in.rgb", {1});
    fs::create_hard_link(dir / "in.rgb", dir / "f0700.bs");
    dir.Write("f0003.bs", {2}); // an old output, no input
    ScriptParseState state;
    const ScriptRunContext run{Engine(), state};
    StatementInputs inputs(run);
    inputs.Add(dir / "in.rgb");

    ReportRecorder report;
    NumberedFrames writer(dir.Path().string());
    EXPECT_TRUE(inputs.RefuseFrames(writer, 900, report));
    EXPECT_EQ(report.texts,
              std::vector<std::string>{"Output " + (dir / "f0700.bs") +
                                       " is the same file as input " + (dir / "in.rgb")});

    ReportRecorder none;
    EXPECT_FALSE(inputs.RefuseFrames(writer, 700, none));
    EXPECT_TRUE(none.texts.empty());
    NumberedFrames unlisted(dir / "no-such-dir");
    EXPECT_FALSE(inputs.RefuseFrames(unlisted, 900, none));
    EXPECT_TRUE(none.texts.empty());
}

TEST(DirectoryNames, ListsEveryEntryUnlessUnreadableOrTooMany) {
    TempDir dir("names");
    dir.Write("a.bs", {1});
    dir.Write("b", {2});
    fs::create_directory(dir.Path() / "sub");
    const auto names = DirectoryNames(dir.Path().string(), 100);
    ASSERT_TRUE(names);
    for (const char* name : {"a.bs", "b", "sub"})
        EXPECT_TRUE(names->contains(name)) << name;
    EXPECT_FALSE(names->contains("c"));
    EXPECT_FALSE(DirectoryNames(dir.Path().string(), 3)); // with . and .., five entries
    EXPECT_FALSE(DirectoryNames(dir / "missing", 100));
}

} // namespace

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/conv_engine.h"
#include "engine/script_command_words.h"
#include "engine/script_parse_state.h"
#include "media/temp_dir.h"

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

} // namespace

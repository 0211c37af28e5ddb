/*
 * Checks the application object that holds the media settings, the frame budget it works out from
 * them, and the way it passes the quantiser matrices to the codec. While a CVantrelApp lives,
 * MediaSettings() returns it, so the tests build one and set its fields directly. SyncParameters
 * first reads the open windows into the settings and then loads the codec, and the tests read the
 * result back with KovaGetTables. The codec's tables and the UI services outlive a single test, so
 * the fixture resets both before and after each one.
 */
#include "app/vantrel_app.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "codec/kova_tables.h"
#include "engine/q_matrix.h"
#include "platform/ui_services.h"

namespace {

// Takes the place of the real message boxes: it keeps the text, drops the caption and flags, and
// answers OK at once so that no test waits for a user.
struct BoxRecorder : UiServices {
    std::vector<std::string> boxes;
    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KovaSetDefaultTables();
        SetUiServices(&ui);
    }
    void TearDown() override {
        // The services point at the member ui, which dies with the fixture, so the pointer has to
        // be withdrawn here first.
        SetUiServices(nullptr);
        KovaSetDefaultTables();
    }
    BoxRecorder ui;
};

TEST_F(AppFixture, FreshStartHoldsTheDefaultsAndIsTheSettingsRead) {
    {
        CVantrelApp app;
        // Compares addresses, not values: the object must itself be the record that is read, not a
        // copy of it.
        EXPECT_EQ(&MediaSettings(), &app);
        EXPECT_EQ(app.m_easy, 1);
        EXPECT_EQ(app.m_custom, 0);
        EXPECT_EQ(app.m_custom_shown, 0);
        EXPECT_EQ(app.m_frame_rate, "15 fps");
        EXPECT_EQ(app.m_size_unit, "(sectors)");
        EXPECT_EQ(app.m_max_frame_size, 5);
        EXPECT_EQ(app.m_channels, "1ch");
        EXPECT_EQ(app.m_image_version, 0);
        EXPECT_EQ(app.m_frequency, 0);
        EXPECT_EQ(app.m_stereo, 0);
        EXPECT_EQ(app.m_xa_frequency, 0);
        EXPECT_EQ(app.m_xa_mono, 0);
        EXPECT_DOUBLE_EQ(app.m_play_fps, 15.0);
        EXPECT_EQ(app.m_log_on, 0);
        EXPECT_EQ(app.m_log_file, "");
        EXPECT_EQ(app.m_last_path, "");
        EXPECT_EQ(app.m_tmp_str, "tovxtmp.str");
        EXPECT_EQ(app.m_tmp_xa, "tovxtmp.xa");
        EXPECT_EQ(app.m_q_edit_is_luma, 1);
        EXPECT_EQ(app.m_q_component, 0);
        EXPECT_TRUE(std::ranges::equal(app.m_q_luma, KovaDefaultQMatrix));
        EXPECT_TRUE(std::ranges::equal(app.m_q_chroma, KovaDefaultQMatrix));
        EXPECT_TRUE(std::ranges::equal(app.m_q_edit, KovaDefaultQMatrix));
        EXPECT_TRUE(std::ranges::all_of(app.m_frames, [](auto* p) { return p == nullptr; }));
        EXPECT_TRUE(std::ranges::all_of(app.m_views, [](auto* p) { return p == nullptr; }));
        EXPECT_EQ(&app.m_engine, &Engine());
    }
    // Gone with the object: the factories fall back to a record of defaults.
    EXPECT_NE(MediaSettings().m_easy, 0);
}

struct BudgetCase {
    const char* name;
    int easy;
    int sound;
    const char* channels;
    int limit;
    const char* unit;
    std::uint32_t bytes;
};

TEST_F(AppFixture, MaxFrameBytes) {
    // A sector counts for 2016 bytes: 10 sectors give 20160, 9 give 18144 and 5 give 10080. A
    // negative limit becomes 0 without a message. 65537 is 65536 + 1, so a count cut to 16 bits
    // would pass as one channel.
    const BudgetCase cases[] = {
        {"defaults: pattern {10}", 1, 0, "1ch", 5, "(sectors)", 20160},
        {"sound: first frame of {9,9,9,8}", 1, 1, "1ch", 5, "(sectors)", 18144},
        {"Easy off, bytes", 0, 0, "1ch", 5, "(bytes)", 5},
        {"Easy off, sectors", 0, 0, "1ch", 5, "(sectors)", 10080},
        {"Easy off, negative limit", 0, 0, "1ch", -3, "(bytes)", 0},
        {"mode refused", 1, 0, "9ch", 5, "(sectors)", 0},
        {"channel count past 16 bits", 1, 0, "65537ch", 5, "(sectors)", 0},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVantrelApp app;
        app.m_easy = c.easy;
        app.m_sound = c.sound;
        app.m_channels = c.channels;
        app.m_max_frame_size = c.limit;
        app.m_size_unit = c.unit;
        // The recorder is shared by the cases, so boxes from the previous one must go before
        // counting.
        ui.boxes.clear();
        EXPECT_EQ(app.MaxFrameBytes(), c.bytes);
        // Only a refused mode speaks, with its own message.
        const bool refused = c.easy == 1 && c.bytes == 0;
        ASSERT_EQ(ui.boxes.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_TRUE(ui.boxes[0].starts_with("Cannot select this mode.")) << ui.boxes[0];
        }
    }
}

// A bound window that, when read, puts its control's value into a field.
struct FakeView : BoundView {
    // The log is borrowed and must outlive the view. Several views share one log, which is what
    // shows their order.
    FakeView(std::vector<std::string>* log, std::string name, std::function<void()> onSave = {})
        : log(log), name(std::move(name)), onSave(std::move(onSave)) {}
    std::vector<std::string>* log;
    std::string name;
    std::function<void()> onSave;
    bool UpdateData(bool save) override {
        log->push_back(name + (save ? " save" : " show"));
        if (save && onSave)
            onSave();
        return true;
    }
};

TEST_F(AppFixture, SyncParametersReadsOpenViewsInSlotOrderThenLoadsBothMatrices) {
    CVantrelApp app;
    std::vector<std::string> log;
    // Plays a user who has typed 0 into one cell: the value reaches the settings only when the
    // view is read.
    FakeView qmatrix(&log, "qmatrix", [&] { app.m_q_edit[5] = 0; });
    FakeView kova(&log, "kova");
    // Bound in the reverse of the expected order, so the log below proves that slots decide and
    // not the order of binding.
    app.View(WindowSlot::QMatrix) = &qmatrix;
    app.View(WindowSlot::KovaParameters) = &kova;
    std::ranges::fill(app.m_q_chroma, std::uint8_t{40});
    app.m_q_edit.fill(20);

    EXPECT_TRUE(app.SyncParameters(true));
    EXPECT_EQ(log, (std::vector<std::string>{"kova save", "qmatrix save"}));
    EXPECT_EQ(app.m_q_edit[5], 0); // the edited matrix itself keeps what was typed
    // The edited matrix stands for luma by default. On its way there the typed 0 is raised to 1,
    // while the 20 beside it passes unchanged.
    EXPECT_EQ(app.m_q_luma[5], 1);
    EXPECT_EQ(app.m_q_luma[6], 20);
    KovaTables t;
    KovaGetTables(&t);
    EXPECT_TRUE(std::ranges::equal(t.lumaQ, app.m_q_luma));
    EXPECT_TRUE(std::ranges::equal(t.chromaQ, app.m_q_chroma));
    EXPECT_EQ(t.chromaQ[0], 40);

    // The edited matrix standing for chroma goes there; no window open is fine.
    app.m_views = {};
    app.m_q_edit_is_luma = 0;
    app.m_q_edit.fill(0);
    app.SyncParameters(true);
    KovaGetTables(&t);
    EXPECT_TRUE(std::ranges::all_of(t.chromaQ, [](std::uint8_t q) { return q == 1; }));
    // Luma keeps its earlier 20, as the zeros went to chroma only.
    EXPECT_EQ(t.lumaQ[6], 20);
}

TEST_F(AppFixture, SyncParametersLeavesTheCodecsMatricesToARunningJob) {
    CVantrelApp app;
    app.m_q_edit.fill(30);
    KovaTables t;
    // Goes through the three flags by pointer to member. Each is lowered alone and raised again,
    // so any single running job must be enough to hold the codec's matrices back.
    for (bool CConvEngine::*flag : {&CConvEngine::m_video_free, &CConvEngine::m_sound_free,
                                    &CConvEngine::m_interleave_free}) {
        app.m_engine.*flag = false;
        app.SyncParameters(true);
        app.m_engine.*flag = true;
        KovaGetTables(&t);
        EXPECT_EQ(t.lumaQ[0], KovaDefaultQMatrix[0]);
        EXPECT_EQ(app.m_q_luma[0], 30); // the settings change all the same
    }
    // The next start, with every flag free, loads them.
    app.SyncParameters(true);
    KovaGetTables(&t);
    EXPECT_EQ(t.lumaQ[0], 30);
}

} // namespace

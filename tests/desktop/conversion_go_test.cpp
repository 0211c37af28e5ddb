#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "app/vantrel_app.h"
#include "codec/dyn_array.h"
#include "codec/kova_tables.h"
#include "desktop/conversion/conversion_go.h"
#include "desktop/conversion_test_support.h"
#include "engine/conv_engine.h"
#include "engine/job_recorders.h"
#include "engine/q_matrix.h"
#include "engine/script_commands.h"
#include "engine/script_executor.h"
#include "engine/script_run.h"
#include "media/file_factory.h"
#include "media/format_table.h"
#include "media/mov_base.h"

using namespace conv_test;
namespace fs = std::filesystem;

namespace {

struct Window : ConversionWindow {
    ConvFields fields;
    std::vector<std::string> log;
    test_support::Gauge gauge;
    test_support::Caption caption;
    Window() {
        gauge.log = &log;
        caption.log = &log;
    }
    ConvFields& Fields() override { return fields; }
    void UpdateControls() override { log.push_back(fields.m_busy ? "busy" : "idle"); }
    JobGauge* Gauge() override { return &gauge; }
    JobCaption* Caption() override { return &caption; }

    void Set(const std::string& in, const std::string& out, const std::string& outFormat) {
        fields.m_in_name = in;
        fields.m_in_format = FormatOfName(in);
        fields.m_out_name = out;
        fields.m_out_format = outFormat;
    }
};

bool RunScript(const std::string& text) {
    CConvEngine& engine = theApp().m_engine;
    engine.m_check_only = true;
    const auto length = static_cast<std::uint32_t>(text.size());
    const bool checked = RunScriptText(text.c_str(), length, 0);
    engine.m_check_only = false;
    return checked && RunScriptText(text.c_str(), length, 0);
}

// Every frame of two video files, decoded, is the same.
bool SameFrames(const std::string& a, const std::string& formatA, const std::string& b,
                const std::string& formatB) {
    const std::unique_ptr<CMovVideo> va{OpenVideoFile(a, formatA, "r", 0, 0)};
    const std::unique_ptr<CMovVideo> vb{OpenVideoFile(b, formatB, "r", 0, 0)};
    if (va->GetFrameCount() != vb->GetFrameCount() || va->GetFrameCount() == 0)
        return false;
    if (va->GetFrameBytes() != vb->GetFrameBytes())
        return false;
    CDynArray fa, fb;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(va->GetFrameCount()); ++i) {
        if (!va->GetFrame(fa, i) || !vb->GetFrame(fb, i) ||
            !std::equal(fa.Data(), fa.Data() + va->GetFrameBytes(), fb.Data()))
            return false;
    }
    return true;
}

bool FlagsFree(const CConvEngine& e) {
    return e.m_video_free && e.m_sound_free && e.m_interleave_free;
}

} // namespace

class ConversionGoTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_home;
    TestUi m_ui;

private slots:
    void initTestCase() {
        SetScriptCommandDispatcher(DispatchScriptCommand);
        QVERIFY(m_dir.isValid());
        m_home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_home); }
    void init() {
        m_ui = TestUi{};
        SetUiServices(&m_ui);
        KovaSetDefaultTables();
        theApp().SyncParameters(true);
    }
    void cleanup() {
        if (QTest::currentTestFailed())
            for (const std::string& box : m_ui.boxes)
                qWarning("box %s", box.c_str());
        SetUiServices(nullptr);
        QVERIFY(FlagsFree(theApp().m_engine));
        QVERIFY(!theApp().m_engine.m_gauge && !theApp().m_engine.m_caption);
    }

    // The window's jobs give what the same conversion gives from a script.
    void rgbToBsEqualsTheScript() {
        WriteRgbSequence("pic", 3, 32, 32);
        Window w;
        w.Set("pic0001.rgb", "win0001.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        QVERIFY(RunScript("Rgb2bsV(pic0001.rgb, 32, 32, scr0001.bs, x2, 15fps, 1, 2, FALSE);"));
        for (const char* n : {"0001", "0002", "0003"}) {
            const Bytes made = ReadBytes(std::string("win") + n + ".bs");
            QVERIFY(!made.empty());
            QCOMPARE(made, ReadBytes(std::string("scr") + n + ".bs"));
        }
        QVERIFY(!fs::exists("win0004.bs"));
        // Busy from the start of the job to its end, then ready again.
        QCOMPARE(w.log.front(), std::string("busy"));
        QCOMPARE(w.log.back(), std::string("idle"));
        QVERIFY(m_ui.boxes.empty());
    }

    void rgbToStrEqualsTheScriptAndDecodesBackToAvi() {
        WriteRgbSequence("mov", 4, 32, 32);
        Window w;
        w.Set("mov0001.rgb", "win.str", kFormatStr);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        QVERIFY(RunScript("Rgb2strKovaV(mov0001.rgb, 32, 32, scr.str, x2, 15fps, 1, 2, FALSE);"));
        QCOMPARE(ReadBytes("win.str"), ReadBytes("scr.str"));

        // The decode road that only this window has: STR to AVI and BS to AVI.
        w.Set("win.str", "win.avi", kFormatAvi);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        QVERIFY(SameFrames("win.str", kFormatStr, "win.avi", kFormatAvi));
        QVERIFY(m_ui.boxes.empty());
    }

    void wavToXaEqualsTheScript() {
        WriteWav("tone.wav", 2, 37800, 20000);
        Window w;
        w.Set("tone.wav", "win.xa", kFormatXa);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        QVERIFY(RunScript("Wav2xa(tone.wav, scr.xa, 37.8KHz, Stereo);"));
        const Bytes made = ReadBytes("win.xa");
        QVERIFY(made.size() > 2336);
        QCOMPARE(made, ReadBytes("scr.xa"));
    }

    void refusedWhileAScriptRuns() {
        CConvEngine& engine = theApp().m_engine;
        WriteRgbSequence("ref", 1, 32, 32);
        WriteWav("ref.wav", 2, 37800, 100);
        Window w;
        w.Set("ref0001.rgb", "ref.bs", kFormatBs);
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = false;
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Refused);
        w.Set("ref.wav", "ref.xa", kFormatXa);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Refused);
        QVERIFY(!engine.m_video_free && !engine.m_sound_free); // still the script's
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = true;
        QCOMPARE(m_ui.boxes,
                 (std::vector<std::string>{"Warning: Cannot convert video and sound, now.\n",
                                           "Warning: Cannot convert sound, now.\n"}));
        QVERIFY(!fs::exists("ref0001.bs") && !fs::exists("ref.xa"));
        QVERIFY(!w.fields.m_busy);
    }

    // Cancel and a second Go, pressed while the job pumps messages.
    void cancelAndGoAgainDuringTheJob() {
        CConvEngine& engine = theApp().m_engine;
        WriteRgbSequence("can", 6, 32, 32);
        Window w;
        w.Set("can0001.rgb", "can0001.bs", kFormatBs);
        bool pressed = false;
        GoOutcome second{};
        m_ui.onPump = [&] {
            // Pressed while the second frame is being made.
            if (pressed || std::ranges::count(w.log, "caption 'Video(1/6)'") == 0)
                return;
            pressed = true;
            // Cancel: the job stops after this frame, the form is ready at once.
            engine.m_cancel = true;
            w.fields.m_busy = false;
            w.UpdateControls();
            // Go again: passes the busy test, the running job's flags refuse it.
            second = RunConversionGo(theApp(), w);
        };
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(second, GoOutcome::Refused);
        QVERIFY(fs::exists("can0002.bs") && !fs::exists("can0003.bs"));
        QCOMPARE(m_ui.boxes,
                 std::vector<std::string>{"Warning: Cannot convert video and sound, now.\n"});
        // The refused Go took the gauge and caption away: the job ends without them.
        QCOMPARE(w.log.back(), std::string("idle"));
        QVERIFY(std::find(w.log.begin(), w.log.end(), "caption ''") == w.log.end());
        QVERIFY(!w.fields.m_busy);
    }

    void cancelledJobResetsItsProgress() {
        CConvEngine& engine = theApp().m_engine;
        WriteRgbSequence("prg", 4, 32, 32);
        Window w;
        w.Set("prg0001.rgb", "prg.str", kFormatStr);
        m_ui.onPump = [&] { engine.m_cancel = true; };
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        const auto last = std::vector<std::string>(w.log.end() - 4, w.log.end());
        QCOMPARE(last, (std::vector<std::string>{"pos 0", "invalidate", "caption ''", "idle"}));
    }

    // Q edits made while a job runs reach the next job, not the running one.
    void qMatricesStayWithTheRunningJob() {
        CVantrelApp& app = theApp();
        WriteRgbSequence("qm", 2, 32, 32);
        Window w;
        w.Set("qm0001.rgb", "qm.str", kFormatStr);
        KovaTables during{};
        m_ui.onPump = [&] {
            app.m_q_edit.fill(50);
            QCOMPARE(RunConversionGo(app, w), GoOutcome::Busy); // still syncs first
            KovaGetTables(&during);
        };
        QCOMPARE(RunConversionGo(app, w), GoOutcome::Done);
        QCOMPARE(during.lumaQ[1], KovaDefaultQMatrix[1]);
        QCOMPARE(app.m_q_luma[1], std::uint8_t{50});
        m_ui.onPump = nullptr;
        w.Set("qm0001.rgb", "qm2.str", kFormatStr);
        QCOMPARE(RunConversionGo(app, w), GoOutcome::Done);
        KovaTables after{};
        KovaGetTables(&after);
        QCOMPARE(after.lumaQ[1], std::uint8_t{50});
        std::ranges::copy(KovaDefaultQMatrix, app.m_q_edit.begin());
        std::ranges::copy(KovaDefaultQMatrix, app.m_q_luma.begin());
    }

    void badInputsFailWithTheirMessages() {
        Window w;
        w.Set("missing0001.rgb", "missing.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(m_ui.boxes, std::vector<std::string>{"Warning: Cannot open missing0001.rgb\n"});
        QVERIFY(!fs::exists("missing0001.bs"));

        WriteRgbSequence("small", 1, 32, 32);
        for (auto [width, text] : {std::pair{15, "Warning: Too small image size\n"},
                                   std::pair{70000, "Warning: Too large image size\n"}}) {
            m_ui.boxes.clear();
            m_ui.rawWidth = width;
            w.Set("small0001.rgb", "small.str", kFormatStr);
            QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
            QCOMPARE(m_ui.boxes, std::vector<std::string>{text});
            QVERIFY(!fs::exists("small.str"));
        }

        m_ui.boxes.clear();
        w.Set("notes.txt", "notes.bs", kFormatBs);
        w.fields.m_in_format = "";
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::NotAJob);
        QVERIFY(m_ui.boxes.empty());
    }

    // The output is refused, before it is opened, when it is the input file.
    void outputThatIsTheInputIsRefused() {
        WriteRgbSequence("same", 2, 32, 32);
        Window w;
        w.Set("same0001.rgb", "same.str", kFormatStr);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        const Bytes stream = ReadBytes("same.str");
        fs::create_hard_link("same.str", "link.str");

        for (const char* output : {"./same.str", "link.str"}) {
            m_ui.boxes.clear();
            w.Set("same.str", output, kFormatStr);
            QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
            QCOMPARE(m_ui.boxes, std::vector<std::string>{"Warning: Output " + std::string(output) +
                                                          " is the same file as input same.str"});
            QCOMPARE(ReadBytes("same.str"), stream);
        }

        // A numbered output whose second frame file is the input's first.
        w.Set("same0001.rgb", "seq0001.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        const Bytes first = ReadBytes("seq0001.bs");
        m_ui.boxes.clear();
        w.Set("seq0001.bs", "seq0000.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(m_ui.boxes,
                 std::vector<std::string>{
                     "Warning: Output seq0001.bs is the same file as input seq0001.bs"});
        QVERIFY(!fs::exists("seq0000.bs"));
        QCOMPARE(ReadBytes("seq0001.bs"), first);

        // Sound: the XA output is the WAV source.
        WriteWav("voice.wav", 1, 18900, 3000);
        const Bytes wav = ReadBytes("voice.wav");
        m_ui.boxes.clear();
        w.Set("voice.wav", "./voice.wav", kFormatXa);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QCOMPARE(ReadBytes("voice.wav"), wav);
    }
};

QTEST_APPLESS_MAIN(ConversionGoTest)
#include "conversion_go_test.moc"

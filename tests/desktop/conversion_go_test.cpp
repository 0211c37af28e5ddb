/*
 * Presses Go on a hand-made window inside a temporary directory and judges each run by its
 * outcome, the boxes recorded, the log of gauge, caption and control updates, and the files left
 * on disk. initTestCase makes the shared sources once; names are relative to that directory, so
 * files of one test or row stay there for the later ones. The app, its engine and the codec tables
 * are shared by the whole program: init puts in a fresh TestUi and resets tables and parameters,
 * and cleanup demands that the engine's flags are free again and its gauge and caption let go.
 * Scripts run on the same engine give the reference bytes for the window's output.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "app/vantrel_app.h"
#include "codec/dyn_array.h"
#include "codec/kova_tables.h"
#include "desktop/conversion/conv_go.h"
#include "desktop/conversion_test_support.h"
#include "engine/conv_engine.h"
#include "engine/job_recorders.h"
#include "engine/q_matrix.h"
#include "engine/script_parse_state.h"
#include "engine/script_run.h"
#include "fifo_release.h"
#include "media/file_factory.h"
#include "media/format_table.h"
#include "media/mov_base.h"
#include "platform/file_size_limit.h"

using namespace conv_test;
namespace fs = std::filesystem;

namespace {

// Gauge, caption and UpdateControls write to one log, so a test can check the order of events
// across the three. Gauge and caption hold the address of this object's log: a copied Window would
// go on writing into the log of the first.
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
    // Logs the busy state at the moment of the call, not the controls themselves. A job that sets
    // and clears the state properly therefore starts its log with "busy" and ends it with "idle".
    void UpdateControls() override { log.push_back(fields.m_busy ? "busy" : "idle"); }
    JobGauge* Gauge() override { return &gauge; }
    JobCaption* Caption() override { return &caption; }

    // The input's format follows from its name, while the output's is given apart from its name.
    // m_busy is left alone, so one Window can serve several runs in a row.
    void Set(const std::string& in, const std::string& out, const std::string& outFormat) {
        fields.m_in_name = in;
        fields.m_in_format = FormatOfName(in);
        fields.m_out_name = out;
        fields.m_out_format = outFormat;
    }
};

// Runs the text twice on the app's engine with one parse state: first with m_check_only set, then,
// if that pass succeeded, with it clear. A stop noted in the state counts as failure even when
// both passes return true.
bool RunScript(const std::string& text) {
    CConvEngine& engine = theApp().m_engine;
    ScriptParseState state;
    ScriptRunContext run(engine, state);
    const auto length = static_cast<std::uint32_t>(text.size());
    engine.m_check_only = true;
    const bool checked = RunScriptText(run, text.c_str(), length, 0);
    // Cleared before the result is looked at, because the engine outlives this call and a failed
    // check must not leave the flag set for the next script.
    engine.m_check_only = false;
    return checked && RunScriptText(run, text.c_str(), length, 0) && !state.stop;
}

// Every frame of two video files, decoded, is the same.
bool SameFrames(const std::string& a, const std::string& formatA, const std::string& b,
                const std::string& formatB) {
    const std::unique_ptr<CMovVideo> va{OpenVideoFile(a, formatA, "r", 0, 0)};
    const std::unique_ptr<CMovVideo> vb{OpenVideoFile(b, formatB, "r", 0, 0)};
    // Two files without frames count as different, so a conversion that wrote nothing cannot pass
    // as a match.
    if (va->GetFrameCount() != vb->GetFrameCount() || va->GetFrameCount() == 0)
        return false;
    // Must come before the loop: the comparison there reads va's frame size from both buffers.
    if (va->GetFrameBytes() != vb->GetFrameBytes())
        return false;
    CDynArray fa, fb;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(va->GetFrameCount()); ++i) {
        // A frame that either side fails to decode ends the comparison as a mismatch, before the
        // buffers are read.
        if (!va->GetFrame(fa, i) || !vb->GetFrame(fb, i) ||
            !std::equal(fa.Data(), fa.Data() + va->GetFrameBytes(), fb.Data()))
            return false;
    }
    return true;
}

// Every kind of target the window writes, a decode among them: the output is
// named by the test's stem and the row's tail (a numbered target's first file).
void AddWritingRoads() {
    // The tails differ from row to row so that the roads of one test do not meet in one file: both
    // "rgb to avi" and "str to avi" write an AVI, but with the stem "full" they become full.avi
    // and full-str.avi.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("outFormat");
    QTest::addColumn<QString>("outTail");
    QTest::addColumn<bool>("sound");
    QTest::newRow("rgb to str") << "r0001.rgb" << kFormatStr << ".str" << false;
    QTest::newRow("rgb to bs") << "r0001.rgb" << kFormatBs << "0001.bs" << false;
    QTest::newRow("rgb to avi") << "r0001.rgb" << kFormatAvi << ".avi" << false;
    QTest::newRow("avi to rgb") << "a.avi" << kFormatRgb << "0001.rgb" << false;
    QTest::newRow("str to avi") << "ok.str" << kFormatAvi << "-str.avi" << false;
    QTest::newRow("avi with sound to str") << "av.avi" << kFormatStr << "-av.str" << true;
    QTest::newRow("wav to xa") << "tone.wav" << kFormatXa << ".xa" << false;
}

// Reads the current row, so it works only within a test whose data function has an outTail column.
// With the stem "full" and the tail "0001.bs" it gives full0001.bs.
std::string FetchedOutput(const char* stem) {
    QFETCH(QString, outTail);
    return stem + outTail.toStdString();
}

// The fetched road into output, with the row's sound setting.
GoOutcome RunFetchedRoad(Window& w, const std::string& output) {
    QFETCH(QString, input);
    QFETCH(QString, outFormat);
    QFETCH(bool, sound);
    CVantrelApp& app = theApp();
    // The sound setting belongs to the app and not to the window, so it is put back to 0 before
    // returning; otherwise the next row or test would inherit it.
    app.m_sound = sound ? 1 : 0;
    w.Set(input.toStdString(), output, outFormat.toStdString());
    const GoOutcome outcome = RunConversionGo(app, w);
    app.m_sound = 0;
    return outcome;
}

// True when no job holds any of the three flags. A running job or script is seen as flags that are
// false.
bool FlagsFree(const CConvEngine& e) {
    return e.m_video_free && e.m_sound_free && e.m_interleave_free;
}

} // namespace

class ConversionGoTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The directory the program started in. cleanupTestCase returns to it, so the temporary
    // directory is no longer the current one when m_dir's destructor removes it.
    QString m_home;
    TestUi m_ui;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        WriteRgbSequence("r", 3, 32, 32);
        WriteYuvSequence("y", 3, 32, 32);
        WriteTimSequence("t", 3, 32, 32);
        QVERIFY(WriteAvi("a.avi", 3, 32, 32, false));
        // 15 frames at 15 a second make one second, with 15 * 2520 = 37800 stereo samples beside
        // them.
        QVERIFY(WriteAvi("av.avi", 15, 32, 32, true));
        WriteWav("tone.wav", 2, 37800, 20000);
        const Bytes wav = ReadBytes("tone.wav");
        // Drops the header that WriteWav puts before the samples: 12 bytes of RIFF and WAVE, 24 of
        // the format chunk and 8 of the data chunk's head, 44 in all. What remains is raw PCM with
        // the same samples as tone.wav.
        WriteBytes("tone.pcm", Bytes(wav.begin() + 44, wav.end()));
        // Source for the "str to avi" row of AddWritingRoads. It comes from a script, so those
        // tests do not depend on a STR file that another window test has written.
        QVERIFY(RunScript("Rgb2strKovaV(r0001.rgb, 32, 32, ok.str, x2, 15fps, 1, 2, FALSE);"));
    }
    void cleanupTestCase() { QDir::setCurrent(m_home); }
    void init() {
        // Besides clearing boxes and sizes, this drops the last test's onPump, whose lambda refers
        // to local variables that no longer exist. The address of m_ui stays the same, so the
        // pointer handed over next remains good for the whole test.
        m_ui = TestUi{};
        SetUiServices(&m_ui);
        KovaSetDefaultTables();
        theApp().SyncParameters(true);
    }
    // Runs after each row as well as each plain test. The recorded boxes are printed on failure
    // because they often hold the reason a road gave up.
    void cleanup() {
        if (QTest::currentTestFailed())
            for (const std::string& box : m_ui.boxes)
                qWarning("box %s", box.c_str());
        SetUiServices(nullptr);
        QVERIFY(FlagsFree(theApp().m_engine));
        // The gauge and caption live in the test's local Window, which is gone by now; a pointer
        // still held by the engine would dangle.
        QVERIFY(!theApp().m_engine.m_gauge && !theApp().m_engine.m_caption);
    }

    // Every road the window offers. Where a script command makes the same
    // conversion, the outputs are the same bytes; the decode roads that only the
    // window has give the source's frames (rows run in order: the later rows take
    // an earlier row's decode as the script's source).
    void everyRoadOfTheWindow_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("outFormat");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("sound");
        // Fills in the columns most rows leave out. A row without a script is judged by decoded
        // frames and one with a script by bytes, so the empty default chooses the kind of check.
        const auto row = [](const char* name, const char* in, const char* format, const char* out,
                            const char* script = "", const char* reference = "",
                            bool sound = false) {
            QTest::newRow(name) << in << format << out << script << reference << sound;
        };
        // The common tail of the video commands. Joined to the first head below it gives
        // "Rgb2bsV(r0001.rgb, 32, 32, s_rb0001.bs, x2, 15fps, 1, 2, FALSE);".
        const char* v = ", x2, 15fps, 1, 2, FALSE);";
        const auto words = [&](const char* head) { return QString(head) + v; };
        const QByteArray rgbBs = words("Rgb2bsV(r0001.rgb, 32, 32, s_rb0001.bs").toUtf8();
        const QByteArray rgbStr = words("Rgb2strKovaV(r0001.rgb, 32, 32, s_rs.str").toUtf8();
        const QByteArray yuvBs = words("Yuv2bsV(y0001.yuv, 32, 32, s_yb0001.bs").toUtf8();
        const QByteArray yuvStr = words("Yuv2strKovaV(y0001.yuv, 32, 32, s_ys.str").toUtf8();
        const QByteArray timBs = words("Tim2bsV(t0001.tim, s_tb0001.bs").toUtf8();
        const QByteArray timStr = words("Tim2strKovaV(t0001.tim, s_ts.str").toUtf8();
        const QByteArray aviBs = words("Avi2bsV(a.avi, s_ab0001.bs").toUtf8();
        const QByteArray aviStr = words("Avi2strKovaV(a.avi, s_as.str").toUtf8();
        // The script side of the STR and BS sources starts from an AVI: w_sa.avi is the window's
        // decode of w_rs.str, and w_ba.avi that of the w_rb frames.
        const QByteArray strBs = words("Avi2bsV(w_sa.avi, s_sb0001.bs").toUtf8();
        const QByteArray strStr = words("Avi2strKovaV(w_sa.avi, s_ss.str").toUtf8();
        const QByteArray bsBs = words("Avi2bsV(w_ba.avi, s_bb0001.bs").toUtf8();
        const QByteArray bsStr = words("Avi2strKovaV(w_ba.avi, s_bs.str").toUtf8();
        // Outputs of the window begin with w_ and those of the script with s_, so the two sides of
        // a comparison cannot overwrite each other.
        row("rgb to bs", "r0001.rgb", kFormatBs, "w_rb0001.bs", rgbBs, "s_rb0001.bs");
        row("rgb to str", "r0001.rgb", kFormatStr, "w_rs.str", rgbStr, "s_rs.str");
        row("rgb to avi", "r0001.rgb", kFormatAvi, "w_ra.avi",
            "Rgb2Avi(r0001.rgb, 32, 32, s_ra.avi, 15fps);", "s_ra.avi");
        row("yuv to bs", "y0001.yuv", kFormatBs, "w_yb0001.bs", yuvBs, "s_yb0001.bs");
        row("yuv to str", "y0001.yuv", kFormatStr, "w_ys.str", yuvStr, "s_ys.str");
        row("yuv to avi", "y0001.yuv", kFormatAvi, "w_ya.avi",
            "Yuv2Avi(y0001.yuv, 32, 32, s_ya.avi, 15fps);", "s_ya.avi");
        row("tim to bs", "t0001.tim", kFormatBs, "w_tb0001.bs", timBs, "s_tb0001.bs");
        row("tim to str", "t0001.tim", kFormatStr, "w_ts.str", timStr, "s_ts.str");
        row("tim to avi", "t0001.tim", kFormatAvi, "w_ta.avi");
        row("avi to bs", "a.avi", kFormatBs, "w_ab0001.bs", aviBs, "s_ab0001.bs");
        row("avi to str", "a.avi", kFormatStr, "w_as.str", aviStr, "s_as.str");
        row("avi to rgb", "a.avi", kFormatRgb, "w_ar0001.rgb");
        // Reads w_rs.str from the "rgb to str" row and leaves w_sa.avi for the scripts of the next
        // two rows. Run alone, this row would find no input.
        row("str to avi", "w_rs.str", kFormatAvi, "w_sa.avi");
        row("str to bs", "w_rs.str", kFormatBs, "w_sb0001.bs", strBs, "s_sb0001.bs");
        row("str to str", "w_rs.str", kFormatStr, "w_ss.str", strStr, "s_ss.str");
        // The same chain for BS: needs the frames of the "rgb to bs" row and supplies w_ba.avi to
        // the two rows after it.
        row("bs to avi", "w_rb0001.bs", kFormatAvi, "w_ba.avi");
        row("bs to bs", "w_rb0001.bs", kFormatBs, "w_bb0001.bs", bsBs, "s_bb0001.bs");
        row("bs to str", "w_rb0001.bs", kFormatStr, "w_bs.str", bsStr, "s_bs.str");
        row("avi with sound to an interleaved str", "av.avi", kFormatStr, "w_av.str",
            "Avi2strKovaAv(av.avi, s_av.str, x2, 15fps, 1, 2, FALSE, 37.8KHz, Stereo);", "s_av.str",
            true);
        row("wav to xa", "tone.wav", kFormatXa, "w_tone.xa",
            "Wav2xa(tone.wav, s_tone.xa, 37.8KHz, Stereo);", "s_tone.xa");
        row("pcm to xa", "tone.pcm", kFormatXa, "w_pcm.xa",
            "Pcm2xa(tone.pcm, 16bit, 37.8, Stereo, s_pcm.xa, 37.8KHz, Stereo);", "s_pcm.xa");
    }
    void everyRoadOfTheWindow() {
        QFETCH(QString, input);
        QFETCH(QString, outFormat);
        QFETCH(QString, output);
        QFETCH(QString, script);
        QFETCH(QString, reference);
        QFETCH(bool, sound);
        CVantrelApp& app = theApp();
        app.m_sound = sound ? 1 : 0;
        Window w;
        w.Set(input.toStdString(), output.toStdString(), outFormat.toStdString());
        const GoOutcome outcome = RunConversionGo(app, w);
        // Reset before the first check, because a failing QCOMPARE returns from the function at
        // once and would leave sound on for later rows.
        app.m_sound = 0;
        QCOMPARE(outcome, GoOutcome::Done);
        QVERIFY(m_ui.boxes.empty());
        QCOMPARE(w.log.front(), std::string("busy"));
        QCOMPARE(w.log.back(), std::string("idle"));
        // Neither of these two work files may be left in the current directory once a road has
        // ended, with or without sound.
        QVERIFY(!fs::exists("tovxtmp.str") && !fs::exists("tovxtmp.xa"));

        const std::string out = output.toStdString();
        // No script makes this conversion, so input and output are both decoded and compared frame
        // by frame.
        if (script.isEmpty()) {
            QVERIFY(SameFrames(input.toStdString(), FormatOfName(input.toStdString()), out,
                               outFormat.toStdString()));
            return;
        }
        QVERIFY(RunScript(script.toStdString()));
        const std::string ref = reference.toStdString();
        // Of the script-checked targets only BS has one file per frame. The video sources of those
        // rows have three frames, hence three files to compare; other targets go through the loop
        // once.
        const bool numbered = outFormat == kFormatBs;
        for (int frame = 1; frame <= (numbered ? 3 : 1); ++frame) {
            // Cutting seven characters removes "0001.bs": w_rb0001.bs becomes w_rb, and frame 2 is
            // then looked for as w_rb0002.bs.
            const std::string made =
                numbered ? SequenceFile(out.substr(0, out.size() - 7), frame, ".bs") : out;
            const std::string expected =
                numbered ? SequenceFile(ref.substr(0, ref.size() - 7), frame, ".bs") : ref;
            const Bytes bytes = ReadBytes(made);
            // ReadBytes returns nothing for a missing file, so without this test two missing files
            // would compare as equal.
            QVERIFY2(!bytes.empty(), made.c_str());
            QVERIFY2(bytes == ReadBytes(expected), made.c_str());
        }
        // A fourth file would mean that the job ran past the end of its source.
        if (numbered)
            QVERIFY(!fs::exists(SequenceFile(out.substr(0, out.size() - 7), 4, ".bs")));
    }

    // A write that fails, also one that only the target's close makes (a small STR
    // stream is written whole then, an AVI's index too), fails the road after its
    // warning: no target cut short is reported as done.
    void aTargetThatCannotBeWrittenFails_data() { AddWritingRoads(); }
    void aTargetThatCannotBeWrittenFails() {
        Window w;
        GoOutcome outcome;
        {
            // The limit lives for this block alone, so it covers the road, with the closing of its
            // target, but not the checks and log output that follow.
            const FileSizeLimit limit(100);
            outcome = RunFetchedRoad(w, FetchedOutput("full"));
        }
        QCOMPARE(outcome, GoOutcome::Failed);
        QVERIFY(!m_ui.boxes.empty());
        QCOMPARE(w.log.back(), std::string("idle"));
    }

    // An output that is a FIFO is refused with "Cannot open" on every road, at once:
    // nothing waits for a reader.
    void anOutputThatIsAFifoIsRefusedAtOnce_data() { AddWritingRoads(); }
    void anOutputThatIsAFifoIsRefusedAtOnce() {
        const std::string fifo = FetchedOutput("fifo");
        // Accepts a FIFO already present under this name and makes one otherwise.
        QVERIFY(fs::exists(fifo) || ::mkfifo(fifo.c_str(), 0600) == 0);
        const FifoRelease release({fifo});
        Window w;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(RunFetchedRoad(w, fifo), GoOutcome::Failed);
        // Opening a FIFO for writing normally blocks until someone opens it for reading, and
        // nobody here does. A bound of one second tells a prompt refusal from such a wait.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QVERIFY2(m_ui.boxes[0].find("Cannot open " + fifo) != std::string::npos,
                 m_ui.boxes[0].c_str());
        // The refusal must leave the FIFO itself in place, neither removed nor replaced by a plain
        // file.
        QVERIFY(fs::is_fifo(fifo));
    }

    void refusedWhileAScriptRuns() {
        CConvEngine& engine = theApp().m_engine;
        WriteRgbSequence("ref", 1, 32, 32);
        WriteWav("ref.wav", 2, 37800, 100);
        Window w;
        w.Set("ref0001.rgb", "ref.bs", kFormatBs);
        // Taking all three flags by hand gives the engine the look of one with a script at work,
        // without having to run one.
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = false;
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Refused);
        // A road of sound alone is refused as well, with a warning of its own.
        w.Set("ref.wav", "ref.xa", kFormatXa);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Refused);
        QVERIFY(!engine.m_video_free && !engine.m_sound_free); // still the script's
        // Given back here because no job will do it: cleanup fails the test when a flag is still
        // taken.
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = true;
        QCOMPARE(m_ui.boxes,
                 (std::vector<std::string>{"Warning: Cannot convert video and sound, now.\n",
                                           "Warning: Cannot convert sound, now.\n"}));
        // The BS target is looked for under its first frame's name, ref0001.bs, not under the
        // ref.bs that the form holds.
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
        // Plays the user from within the job: it runs inside the outer RunConversionGo, on the
        // same Window and engine. The log tells it how far the job is, so the press falls at the
        // same frame in each run.
        m_ui.onPump = [&] {
            // Pressed while the second frame is being made.
            if (pressed || std::ranges::count(w.log, "caption 'Video(1/6)'") == 0)
                return;
            // Set before the nested Go, so that if that call pumps messages too, the lambda
            // returns instead of pressing again.
            pressed = true;
            // Cancel: the job stops after this frame, the form is ready at once.
            engine.m_cancel = true;
            // Frees the form by hand as the Cancel button would. Without it the second Go would
            // stop at the busy test and not reach the engine's flags.
            w.fields.m_busy = false;
            w.UpdateControls();
            // Go again: passes the busy test, the running job's flags refuse it.
            second = RunConversionGo(theApp(), w);
        };
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(second, GoOutcome::Refused);
        // The frame in work when Cancel came is finished and the next is not begun: of six frames,
        // two files exist.
        QVERIFY(fs::exists("can0002.bs") && !fs::exists("can0003.bs"));
        // The one box belongs to the refused second Go; the cancelled job ends without a message.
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
        // Cancels at the first pump and again at each later one, so the job is stopped as early as
        // it can notice.
        m_ui.onPump = [&] { engine.m_cancel = true; };
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        // The last four entries show the order of the ending: the gauge goes back to 0 and is
        // redrawn, the caption is emptied, and then the controls are freed.
        // cancelAndGoAgainDuringTheJob is the contrast, where the gauge and caption are already
        // gone.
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
        // At each pump, edits the matrix, presses Go and copies the tables then in use. A QCOMPARE
        // failing in here leaves the lambda alone, not the test, though the failure is still
        // recorded.
        m_ui.onPump = [&] {
            app.m_q_edit.fill(50);
            QCOMPARE(RunConversionGo(app, w), GoOutcome::Busy); // still syncs first
            KovaGetTables(&during);
        };
        QCOMPARE(RunConversionGo(app, w), GoOutcome::Done);
        // This line and the next belong together: the app has already taken over the edited 50,
        // while the tables seen during the job still hold the default.
        QCOMPARE(during.lumaQ[1], KovaDefaultQMatrix[1]);
        QCOMPARE(app.m_q_luma[1], std::uint8_t{50});
        // Without this the next run would be interrupted in the same way, and the lambda would go
        // on overwriting the copy in during.
        m_ui.onPump = nullptr;
        w.Set("qm0001.rgb", "qm2.str", kFormatStr);
        QCOMPARE(RunConversionGo(app, w), GoOutcome::Done);
        KovaTables after{};
        KovaGetTables(&after);
        // The second job started after the edit, so the tables now carry the 50.
        QCOMPARE(after.lumaQ[1], std::uint8_t{50});
        // The app outlives this test, so both the edited and the accepted matrix are put back for
        // those that follow.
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
        // Raw RGB carries no picture size, so the road asks for it and TestUi types rawWidth. The
        // height stays 32; the width alone, 15 or 70000, makes the size unfit.
        for (auto [width, text] : {std::pair{15, "Warning: Too small image size\n"},
                                   std::pair{70000, "Warning: Too large image size\n"}}) {
            // init runs once for the whole test function, so boxes from the previous round have to
            // be cleared here.
            m_ui.boxes.clear();
            m_ui.rawWidth = width;
            w.Set("small0001.rgb", "small.str", kFormatStr);
            QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
            QCOMPARE(m_ui.boxes, std::vector<std::string>{text});
            QVERIFY(!fs::exists("small.str"));
        }

        m_ui.boxes.clear();
        w.Set("notes.txt", "notes.bs", kFormatBs);
        // Overrides what Set worked out from the name, so the case holds whatever FormatOfName
        // makes of a .txt. Without an input format there is no job, and no box either.
        w.fields.m_in_format = "";
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::NotAJob);
        QVERIFY(m_ui.boxes.empty());
    }

    // A source that gives out before its frame count fails the job visibly; the
    // frames written so far stay.
    void aSourceThatGivesOutEarlyFails() {
        WriteRgbSequence("cut", 4, 32, 32);
        // Replaces the third frame by 100 bytes, where a 32 by 32 RGB frame needs 32 * 32 * 3 =
        // 3072. The road gets through two frames and then runs short.
        WriteBytes("cut0003.rgb", Bytes(100));
        Window w;
        w.Set("cut0001.rgb", "cut.str", kFormatStr);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QVERIFY2(m_ui.boxes[0].find("cut0003.rgb") != std::string::npos, m_ui.boxes[0].c_str());
        // The stream begun before the failure is kept, not deleted.
        QVERIFY(fs::file_size("cut.str") > 0);
        QVERIFY(!w.fields.m_busy);
    }

    // The output is refused, before it is opened, when it is the input file.
    void outputThatIsTheInputIsRefused() {
        WriteRgbSequence("same", 2, 32, 32);
        Window w;
        w.Set("same0001.rgb", "same.str", kFormatStr);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        const Bytes stream = ReadBytes("same.str");
        // A second name for the same file. Comparing paths, even tidied ones, would miss it;
        // "./same.str" in the loop covers the other case, one name spelled in two ways.
        fs::create_hard_link("same.str", "link.str");

        for (const char* output : {"./same.str", "link.str"}) {
            m_ui.boxes.clear();
            w.Set("same.str", output, kFormatStr);
            QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
            QCOMPARE(m_ui.boxes, std::vector<std::string>{"Warning: Output " + std::string(output) +
                                                          " is the same file as input same.str"});
            // Unchanged bytes show that the refusal came before anything opened the file for
            // writing, which would have cut it to nothing.
            QCOMPARE(ReadBytes("same.str"), stream);
        }

        // A numbered output whose second frame file is the input's first.
        w.Set("same0001.rgb", "seq0001.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Done);
        const Bytes first = ReadBytes("seq0001.bs");
        m_ui.boxes.clear();
        // Numbering starts at the digits in the name: two frames would go to seq0000.bs and
        // seq0001.bs, and the second of these is the input.
        w.Set("seq0001.bs", "seq0000.bs", kFormatBs);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        QCOMPARE(m_ui.boxes,
                 std::vector<std::string>{
                     "Warning: Output seq0001.bs is the same file as input seq0001.bs"});
        // The clash lies at the second frame, yet not even the first file exists: the whole range
        // is checked before writing starts.
        QVERIFY(!fs::exists("seq0000.bs"));
        QCOMPARE(ReadBytes("seq0001.bs"), first);

        // Sound: the XA output is the WAV source.
        WriteWav("voice.wav", 1, 18900, 3000);
        const Bytes wav = ReadBytes("voice.wav");
        m_ui.boxes.clear();
        w.Set("voice.wav", "./voice.wav", kFormatXa);
        QCOMPARE(RunConversionGo(theApp(), w), GoOutcome::Failed);
        // Here the count of boxes is checked and not their text; what matters is that the source
        // below keeps its bytes.
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QCOMPARE(ReadBytes("voice.wav"), wav);
    }
};

// A main without an application object is enough, since boxes, prompts and message pumping all go
// through TestUi. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_APPLESS_MAIN(ConversionGoTest)
#include "conversion_go_test.moc"

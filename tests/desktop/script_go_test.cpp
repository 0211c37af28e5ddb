// A Script-window run over the real engine and commands, with a recording window.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/vantrel_app.h"
#include "codec/kova_tables.h"
#include "desktop/script/script_go.h"
#include "engine/q_matrix.h"
#include "engine/script_log.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

namespace {

// Takes the place of the real message boxes and message loop. Each box text is kept and answered
// with IDOK at once, so a run never waits for a user.
struct RecordingUi : UiServices {
    std::vector<std::string> boxes;
    std::function<void()> onPump;
    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
    // The engine pumps messages while a job works, so onPump lets a test act in the middle of a
    // run, on the same thread.
    void PumpMessages() override {
        if (onPump)
            onPump();
    }
};

struct NullGauge : JobGauge {
    bool SetRange(int, int) override { return true; }
    bool SetPos(int) override { return true; }
    void Invalidate() override {}
};

struct NullCaption : JobCaption {
    bool IsWindow() const override { return true; }
    void SetText(std::string_view) override {}
};

// Plays both the Go window and the line view it lends to the engine. Both write to one events
// list, so a test can check the order of calls across the two.
struct RecordingWindow : ScriptGoWindow, ScriptLineView {
    std::vector<std::string> events;
    ScriptRunText text;
    std::string viewerPath;
    NullGauge gauge;
    NullCaption caption;

    void ShowRunning(bool running) override { events.push_back(running ? "running" : "idle"); }
    ScriptLineView* LineView() override { return this; }
    JobGauge* Gauge() override { return &gauge; }
    JobCaption* Caption() override { return &caption; }
    void ClearRunHighlight() override { events.push_back("unmark"); }
    std::string ViewerPath() const override { return viewerPath; }
    // The take event shows that the editor's text was asked for. The viewer test relies on its
    // absence.
    ScriptRunText TakeRunText() override {
        events.push_back("take");
        return text;
    }
    // Lines are recorded as they arrive, counted from 0, while the messages count from 1.
    void HighlightLines(int first, int last) override {
        events.push_back("show " + std::to_string(first) + "-" + std::to_string(last));
    }
    void ClearHighlight() override { events.push_back("clear"); }
};

// Three raw 8 x 8 frames, f0000.rgb to f0002.rgb, in the current directory.
void WriteFrames() {
    // Each file holds 8 * 8 * 3 = 192 equal bytes, with the value 0, 40 or 80, so each frame is
    // one even shade.
    for (int i = 0; i < 3; ++i) {
        std::ofstream out("f000" + std::to_string(i) + ".rgb", std::ios::binary);
        out << std::string(8 * 8 * 3, static_cast<char>(40 * i));
    }
}

bool Exists(const char* name) {
    return QFile::exists(QString::fromLatin1(name));
}

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The line break at the end matters: a statement appended to this text starts on the next line.
const char* const kConvert = "Rgb2Avi(f0000.rgb, 8, 8, out.avi, 15fps);\n";

} // namespace

class ScriptGoTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_home;
    RecordingUi m_ui;
    RecordingWindow m_window;
    ScriptGoSettings m_settings;
    int m_syncs = 0;

    // firstLine is the editor line on which the text begins, counted from 0. The status comes
    // straight from the run, and the window's events add up until a test clears them.
    ScriptGoStatus Go(const std::string& text, int firstLine = 0) {
        m_window.text = {text, firstLine, {}};
        return RunScriptGo(Engine(), m_settings, m_window);
    }

    // After any run: the window idle, the flags back, nothing lent, log and handler reset.
    static bool AllGivenBack() {
        // The view, gauge and caption pointers lead into the window that started the run, so the
        // engine must not hold them once the run has ended.
        const CConvEngine& e = Engine();
        return e.m_video_free && e.m_sound_free && e.m_interleave_free && !e.m_script_view &&
               !e.m_gauge && !e.m_caption && !ScriptLogIsOpen();
    }

    // The default handler is back when a warning becomes a plain box.
    bool DefaultHandlerBack() {
        // The script handler puts a line number in front of a warning, so a box with exactly this
        // text shows that it is gone. Earlier boxes are cleared here, so a test has to check its
        // own first.
        m_ui.boxes.clear();
        ReportWarning("probe");
        return m_ui.boxes == std::vector<std::string>{"probe"};
    }

private slots:
    void initTestCase() {
        SetUiServices(&m_ui);
        m_home = QDir::currentPath();
        // The scripts use bare file names, so the whole test works inside the temporary directory.
        QDir::setCurrent(m_dir.path());
        WriteFrames();
    }
    void cleanupTestCase() {
        // The directory is left before m_dir deletes it, since some systems do not remove a
        // current directory. The services pointer is cleared next because m_ui goes away with this
        // object.
        QDir::setCurrent(m_home);
        SetUiServices(nullptr);
    }
    void init() {
        // The engine is one shared object. A fresh value drops a cancel request, a held flag or a
        // lent pointer that an earlier test left behind.
        Engine() = CConvEngine();
        m_ui.boxes.clear();
        m_ui.onPump = nullptr;
        m_window = RecordingWindow();
        m_syncs = 0;
        m_settings = ScriptGoSettings();
        m_settings.syncParameters = [this] {
            ++m_syncs;
            // A failed check returns from the lambda only: the run goes on, but the test is still
            // marked as failed.
            QVERIFY(!Engine().m_video_free); // the flags are taken before the sync
        };
        // Old output has to go, or Exists() would report a file from an earlier test.
        QFile::remove("out.avi");
        QFile::remove("out2.avi");
    }

    void wholeTextRuns() {
        QCOMPARE(Go(kConvert), ScriptGoStatus::Done);
        QVERIFY(Exists("out.avi"));
        QCOMPARE(m_syncs, 1);
        const std::vector<std::string> expected{"running", "take",   "show 0-0",
                                                "unmark",  "unmark", "idle"};
        QCOMPARE(m_window.events, expected);
        QVERIFY(m_ui.boxes.empty());
        QVERIFY(AllGivenBack());
        QVERIFY(DefaultHandlerBack());
    }

    // A selection from line 5 on: the statements and errors name the editor's lines.
    void selectionKeepsItsLineNumbers() {
        QCOMPARE(Go(std::string("  ") + kConvert, 5), ScriptGoStatus::Done);
        QVERIFY(std::find(m_window.events.begin(), m_window.events.end(), "show 5-5") !=
                m_window.events.end());

        m_window.events.clear();
        QCOMPARE(Go("# rest of line 5\nRgb2Avi(f0000.rgb,,);\n", 5), ScriptGoStatus::CheckFailed);
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QVERIFY2(m_ui.boxes[0].starts_with("Line 7: "), m_ui.boxes.front().c_str());
        QVERIFY(std::find(m_window.events.begin(), m_window.events.end(), "show 6-6") !=
                m_window.events.end());
    }

    // An error anywhere stops the run before any statement executes.
    void checkPassBlocksExecution() {
        // The first statement is correct and would write out.avi if it ran. The missing comma in
        // the second is enough to keep the file from appearing.
        QCOMPARE(Go(std::string(kConvert) + "Wav2xa(a b);\n"), ScriptGoStatus::CheckFailed);
        QVERIFY(!Exists("out.avi"));
        QVERIFY(AllGivenBack());
        QVERIFY(DefaultHandlerBack());
    }

    void failingStatementEndsTheRun() {
        // A missing input file is no error in the check pass. The statement fails only when it
        // runs, so the status is ExecutionFailed and the conversion after it is never reached.
        const std::string text =
            "Wav2xa(missing.wav, x.xa, 37.8KHz, Stereo);\n" + std::string(kConvert);
        QCOMPARE(Go(text), ScriptGoStatus::ExecutionFailed);
        QVERIFY(!Exists("out.avi"));
        QVERIFY(!m_ui.boxes.empty());
        QVERIFY(AllGivenBack());
    }

    void emptySelectionRunsNothing() {
        QCOMPARE(Go(""), ScriptGoStatus::Done);
        QVERIFY(AllGivenBack());
    }

    void refusedWhileAJobHoldsAFlag_data() {
        // The number is an index into the flags array in the test body, so the two have to keep
        // the same order.
        QTest::addColumn<int>("flag");
        QTest::newRow("video") << 0;
        QTest::newRow("sound") << 1;
        QTest::newRow("interleave") << 2;
    }

    void refusedWhileAJobHoldsAFlag() {
        QFETCH(int, flag);
        bool* flags[] = {&Engine().m_video_free, &Engine().m_sound_free,
                         &Engine().m_interleave_free};
        *flags[flag] = false;
        // The log is turned on to show the order of steps: the refusal comes before the log file
        // is created and before the settings are synced.
        m_settings.logOn = true;
        m_settings.logFile = "refused.log";
        QCOMPARE(Go(kConvert), ScriptGoStatus::Refused);
        QCOMPARE(m_ui.boxes, std::vector<std::string>{"Cannot execute script, now"});
        QVERIFY(m_window.events.empty());
        QVERIFY(!Exists("refused.log"));
        QCOMPARE(m_syncs, 0);
        QVERIFY(!*flags[flag]); // the running job keeps its flag
        QVERIFY(DefaultHandlerBack());
    }

    void logThatCannotBeOpened_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty name") << "";
        QTest::newRow("missing directory") << "no/such/dir/run.log";
    }

    void logThatCannotBeOpened() {
        QFETCH(QString, name);
        m_settings.logOn = true;
        m_settings.logFile = name.toStdString();
        QCOMPARE(Go(kConvert), ScriptGoStatus::LogNotOpened);
        const std::string message = "Cannot open script log file \"" + m_settings.logFile + "\".";
        QCOMPARE(m_ui.boxes, std::vector<std::string>{message});
        // The window has seen no call yet, so the log is opened before it is told about the run.
        // The flags still have to be free afterwards, as the next check shows.
        QVERIFY(m_window.events.empty());
        QVERIFY(!Exists("out.avi"));
        QVERIFY(AllGivenBack());
    }

    void logGetsTheHeaderAndTheWarnings() {
        // An old log is removed first, so the header at the start of the file is the one from this
        // run.
        QFile::remove("run.log");
        m_settings.logOn = true;
        m_settings.logFile = "run.log";
        m_settings.localTime = [] {
            std::tm t{};
            // tm counts months and weekdays from 0, with Sunday as day 0. Weekday 2 and month 2
            // are therefore Tue and Mar, and hour 15 is written as 03 PM.
            t.tm_wday = 2, t.tm_mon = 2, t.tm_mday = 3, t.tm_hour = 15, t.tm_min = 4, t.tm_sec = 5;
            return t;
        };
        // An unknown function gets through the check pass and fails only on execution.
        QCOMPARE(Go("Foo(x);\n"), ScriptGoStatus::ExecutionFailed);
        const std::string log = ReadAll("run.log");
        QVERIFY2(log.starts_with("==============================\n"
                                 "=== Tue Mar 03 03:04:05 PM ===\n"
                                 "==============================\n"),
                 log.c_str());
        QVERIFY(log.find("Warning: Line 1: 'Foo' with 1 arguments: Unknown function") !=
                std::string::npos);
        QVERIFY(m_ui.boxes.empty()); // the open log takes the warnings
        QVERIFY(AllGivenBack());
    }

    // Cancel during the execution pass stops the job at its next frame; the
    // statements after it never run.
    void cancelDuringExecution() {
        m_ui.onPump = [] {
            // Messages may also be pumped in the check pass. Waiting until it is over makes the
            // cancel hit the first conversion as it runs.
            if (!Engine().m_check_only)
                Engine().m_cancel = true;
        };
        const std::string text =
            std::string(kConvert) + "Rgb2Avi(f0000.rgb, 8, 8, out2.avi, 15fps);\n";
        // A cancelled statement counts as a failed one, which is what keeps the second conversion
        // from starting.
        QCOMPARE(Go(text), ScriptGoStatus::ExecutionFailed);
        QVERIFY(!Exists("out2.avi"));
        QVERIFY(AllGivenBack());
    }

    // A second Go from another window while the run goes on is refused, and the
    // run carries on with everything it holds. The refusal, raised during the run,
    // goes through the run's script handler and so names the running statement.
    void secondGoDuringTheRun() {
        RecordingWindow other;
        other.text = {kConvert, 0, {}};
        bool tried = false;
        ScriptGoStatus second = ScriptGoStatus::Done;
        m_ui.onPump = [&] {
            if (tried)
                return;
            // Set before the nested call, so a message pump inside that call cannot start a third
            // run.
            tried = true;
            second = RunScriptGo(Engine(), m_settings, other);
            // The refused call must not free the flags or take back the view, since both belong to
            // the run still in progress.
            QVERIFY(!Engine().m_video_free);
            QCOMPARE(Engine().m_script_view, static_cast<ScriptLineView*>(&m_window));
        };
        Go(std::string(kConvert));
        QVERIFY(tried);
        QCOMPARE(second, ScriptGoStatus::Refused);
        // The second window has its own event list. Its being empty shows that the refusal came
        // before that window was touched.
        QVERIFY(other.events.empty());
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QVERIFY(m_ui.boxes[0].starts_with("Line 1: Cannot execute script, now"));
        QVERIFY(Exists("out.avi"));
        QVERIFY(AllGivenBack());
    }

    // Another window's Go syncs the settings during the run: the pass keeps the
    // built-in matrices it started from.
    void runKeepsItsMatricesWhenAnotherGoSyncs() {
        CVantrelApp& app = theApp();
        // Replaces the counting callback from init() with the real sync, which loads the app's
        // matrices into the codec.
        m_settings.syncParameters = [&app] { app.SyncParameters(true); };
        bool checked = false;
        m_ui.onPump = [&] {
            if (Engine().m_check_only || checked)
                return;
            checked = true;
            // The sync in the middle of the run offers a matrix of 9s, but the codec has to go on
            // reporting the default one.
            app.m_q_edit.fill(9);
            app.SyncParameters(true);
            KovaTables during;
            KovaGetTables(&during);
            QVERIFY(std::equal(std::begin(during.lumaQ), std::end(during.lumaQ),
                               std::begin(KovaDefaultQMatrix)));
        };
        QCOMPARE(Go(kConvert), ScriptGoStatus::Done);
        // Without this check the test would also pass if the pump were never called during
        // execution.
        QVERIFY(checked);
        // With the run over, the same call does take effect and the 9s reach the codec.
        app.SyncParameters(true);
        KovaTables after;
        KovaGetTables(&after);
        QCOMPARE(after.lumaQ[0], std::uint8_t{9});
        app.m_q_edit.fill(1);
    }

    void viewerRunsTheFileOnDisk() {
        {
            // The inner block closes the stream, so the whole file is on disk before the run opens
            // it.
            std::ofstream out("big.scr", std::ios::binary);
            out << "# a comment\r\n"
                << "Rgb2Avi(f0000.rgb, 8, 8, out.avi, 15fps);\r\n";
        }
        m_window.viewerPath = "big.scr";
        QCOMPARE(Go("ignored"), ScriptGoStatus::Done);
        QVERIFY(Exists("out.avi"));
        QVERIFY(std::find(m_window.events.begin(), m_window.events.end(), "take") ==
                m_window.events.end());
        QVERIFY(std::find(m_window.events.begin(), m_window.events.end(), "show 1-1") !=
                m_window.events.end());
    }

    void viewerFileGone() {
        m_window.viewerPath = "gone.scr";
        QCOMPARE(Go(""), ScriptGoStatus::CannotOpen);
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
        QVERIFY(m_ui.boxes[0].find("Cannot open gone.scr") != std::string::npos);
        // The file is found missing only after the run has begun, so the flags, the lent pointers
        // and the warning handler all have to be given back on this path too.
        QVERIFY(AllGivenBack());
        QVERIFY(DefaultHandlerBack());
    }
};

// No application object is needed, because boxes and message pumping go through RecordingUi and
// the window is a plain object.
QTEST_APPLESS_MAIN(ScriptGoTest)
#include "script_go_test.moc"

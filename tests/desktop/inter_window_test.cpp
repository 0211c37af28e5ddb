// The Video + Sound window on its form, offscreen: the lists of each CD-ROM speed
// and the channel count carried across a speed change, Go's enabling, its checks
// and refusals, a real interleave equal to the script's MakeAv, Cancel during the
// run, and the older build's speed buttons without handlers.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "desktop/framework/gauge.h"
#include "desktop/interleave/inter_go.h"
#include "desktop/interleave/inter_tables.h"
#include "desktop/interleave/inter_view.h"
#include "job_window_support.h"
#include "older/vantrel_build.h"

namespace {

// Drives the real Video + Sound form by typing, clicking and calling OnGo, then reads back its
// widgets, the message boxes shown, the files written and the engine's flags. Tests that run a job
// need a fixed order: MakeMedia for the inputs, Open for the view, FillIn for the names, then
// OnGo. The run happens inside the OnGo call, so results can be checked on the next line, and
// anything that must happen during the run is queued beforehand with DuringTheJob. The application
// object and its engine are shared by the tests, so init and cleanup put them back around each
// one.
QString Shown(const QComboBox* combo) {
    // Index -1 means nothing is chosen. It gives an empty string, so a list without a choice
    // compares equal to QString().
    return combo->currentIndex() < 0 ? QString() : combo->currentText();
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class InterWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void channelLabelsMapAcrossSpeeds();
    void newWindowShowsItsDefaultsAndGoFollowsTheNames();
    void speedButtonsKeepTheChannelCount();
    void checksReportTheFirstMissingValue();
    void goIsRefusedWhileAnotherInterleaveHoldsTheFlag();
    void interleaveEqualsTheScriptsMakeAv();
    void cancelStopsTheRunAndTheFrameWaitsForIt();
    void outputThatIsAnInputIsRefusedBeforeItIsMade();
    void mainWindowClosesOnlyAfterTheRun();
    void olderBuildHasNoSpeedHandlers();
    void rendersOffscreen();

private:
    // Null when the command is refused, or when the frame's widget is not a CInterView.
    CInterView* Open() {
        return desktop->Open<CInterView>(command::kVideoSound, WindowSlot::VideoSound);
    }
    // Names the job's files by typing, as a user does.
    void FillIn(CInterView* view, const std::string& output) {
        // keyClicks sends real key events, so the form's edit handlers run. It adds to the text
        // already there, so call this once, on a form whose name fields are still empty.
        QTest::keyClicks(view->m_video_edit, QString::fromStdString(desktop->Path("a.str")));
        Choose(view->m_format_combo, "str (KOVA)");
        QTest::keyClicks(view->m_sound_edit, QString::fromStdString(desktop->Path("d.xa")));
        QTest::keyClicks(view->m_output_edit, QString::fromStdString(output));
    }

    // Held by pointer so that cleanup can destroy the windows first and then look at what they
    // left in the application.
    std::unique_ptr<JobWindowDesktop> desktop;
};

void InterWindowTest::init() {
    // The engine outlives a test, and one test ends with m_sound_free still false. A new engine
    // keeps such flags from reaching the next test.
    theApp().m_engine = CConvEngine();
    desktop = std::make_unique<JobWindowDesktop>();
    QVERIFY(desktop->Start());
}

void InterWindowTest::cleanup() {
    // The desktop goes first: the checks below prove that the frame and the view left their slots
    // when they were destroyed.
    desktop.reset();
    // Undone here and not in the older-build test, because a failed check returns from that test
    // at once while cleanup still runs. It also stands before the checks of this function, which
    // could return early in the same way.
    SetCurrentBuild(kTovixBuild);
    QVERIFY(!theApp().Frame(WindowSlot::VideoSound));
    QVERIFY(!theApp().View(WindowSlot::VideoSound));
}

void InterWindowTest::channelLabelsMapAcrossSpeeds() {
    // speed is the speed being changed to, text the label shown before the change, and label the
    // expected result, nullopt when the text is in neither speed's table.
    struct Case {
        int speed;
        const char* text;
        std::optional<std::string> label;
    };
    // The rate in a label is 150 / channels at double speed and 75 / channels at normal speed, so
    // 4 channels go from 18.75 to 37.5. Labels are looked up, not calculated: "3 (50Sectors/sec)"
    // fits 150 / 3 but has no row, so it gives nullopt.
    const Case cases[] = {
        {kSpeedNormal, "2 (75Sectors/sec)", "2 (37.5Sectors/sec)"},
        {kSpeedNormal, "4 (37.5Sectors/sec)", "4 (18.75Sectors/sec)"},
        {kSpeedDouble, "4 (18.75Sectors/sec)", "4 (37.5Sectors/sec)"},
        {kSpeedDouble, "1 (75Sectors/sec)", "1 (150Sectors/sec)"},
        // "2 (37.5...)" is 2 channels at normal speed, though "4 (37.5...)" is
        // double speed's 4: the later table wins over the earlier.
        {kSpeedDouble, "2 (37.5Sectors/sec)", "2 (75Sectors/sec)"},
        {kSpeedNormal, "1 (150Sectors/sec)", "1 (75Sectors/sec)"},
        {kSpeedNormal, "", std::nullopt},
        {kSpeedDouble, "3 (50Sectors/sec)", std::nullopt},
    };
    for (const Case& c : cases)
        QCOMPARE(ChannelLabelForSpeed(c.speed, c.text), c.label);

    // A label of the other speed names no row here: never 0 channels or 0 fps.
    QCOMPARE(ChannelsOfLabel(kSpeedDouble, "4 (37.5Sectors/sec)"), std::optional<std::uint16_t>(4));
    QVERIFY(!ChannelsOfLabel(kSpeedNormal, "1 (150Sectors/sec)"));
    QVERIFY(!ChannelsOfLabel(kSpeedDouble, ""));
    QCOMPARE(FpsOfLabel(kSpeedNormal, "16.7 fps"), std::optional<double>(16.7));
    // The whole label has to match; the number without " fps" is not enough.
    QVERIFY(!FpsOfLabel(kSpeedDouble, "15"));
}

void InterWindowTest::newWindowShowsItsDefaultsAndGoFollowsTheNames() {
    CInterView* view = Open();
    QVERIFY(view);
    QCOMPARE(theApp().Frame(WindowSlot::VideoSound)->windowTitle(),
             QStringLiteral("Video + Sound"));
    QCOMPARE(Shown(view->m_fps_combo), QStringLiteral("15 fps"));
    QCOMPARE(Shown(view->m_channels_combo), QStringLiteral("1 (150Sectors/sec)"));
    // The lists sort their entries.
    QCOMPARE(Items(view->m_channels_combo),
             QStringList({"1 (150Sectors/sec)", "2 (75Sectors/sec)", "4 (37.5Sectors/sec)"}));
    QCOMPARE(Items(view->m_fps_combo).size(), 8);
    QCOMPARE(Shown(view->m_format_combo), QString());
    // Index 0 is double speed, 37.8 kHz and stereo; index 1 is normal speed, 18.9 kHz and mono.
    // The tests that compare with a script rely on this.
    QVERIFY(view->m_speed[0]->isChecked() && view->m_frequency[0]->isChecked() &&
            view->m_audio[0]->isChecked() && view->m_sound_check->isChecked());
    QVERIFY(!view->m_go_button->isEnabled() && !view->m_cancel_button->isEnabled());
    QVERIFY(view->GaugeWidget());

    // No media is made in this test: Go's enabling depends on what the fields hold, not on whether
    // the files exist.
    QTest::keyClicks(view->m_video_edit, "clip.str");
    QTest::keyClicks(view->m_output_edit, "out.str");
    QVERIFY(!view->m_go_button->isEnabled()); // no format yet
    Choose(view->m_format_combo, "bs");
    QVERIFY(!view->m_go_button->isEnabled()); // sound on, no sound name
    QTest::keyClicks(view->m_sound_edit, "s.xa");
    QVERIFY(view->m_go_button->isEnabled());

    // Sound off: the sound controls go and Go needs no sound name.
    view->m_sound_edit->clear();
    // QLineEdit::clear does not emit textEdited, so the signal is sent by hand to make the form
    // look at its fields again.
    emit view->m_sound_edit->textEdited({});
    QVERIFY(!view->m_go_button->isEnabled());
    view->m_sound_check->click();
    QVERIFY(view->m_go_button->isEnabled());
    QVERIFY(!view->m_sound_edit->isEnabled() && !view->m_sound_browse->isEnabled());
    for (QAbstractButton* radio :
         {view->m_frequency[0], view->m_frequency[1], view->m_audio[0], view->m_audio[1]})
        QVERIFY(!radio->isEnabled());

    // A browse puts the chosen path into its field.
    desktop->Modal().fileAnswers = {std::string("/media/movie.str")};
    // The click takes the file answer queued above. The field held "out.str", so the check below
    // also shows that the path replaces the old text.
    view->m_output_browse->click();
    QCOMPARE(view->m_output_edit->text(), QStringLiteral("/media/movie.str"));
    QCOMPARE(desktop->Modal().filters.back(), std::string("ZT STR(*.str)|*.str|Any (*.*)|*.*||"));
}

void InterWindowTest::speedButtonsKeepTheChannelCount() {
    CInterView* view = Open();
    // Neither choice is a default (1 channel, 15 fps), so a list that fell back to its default on
    // a speed change would be noticed.
    Choose(view->m_channels_combo, "4 (37.5Sectors/sec)");
    Choose(view->m_fps_combo, "12.5 fps");
    // To normal speed: 4 channels stay 4 while the rate halves from 37.5 to 18.75. The frame rate
    // label is the same at both speeds.
    view->m_speed[1]->click();
    QCOMPARE(Shown(view->m_channels_combo), QStringLiteral("4 (18.75Sectors/sec)"));
    QCOMPARE(Items(view->m_channels_combo).front(), QStringLiteral("1 (75Sectors/sec)"));
    QCOMPARE(Shown(view->m_fps_combo), QStringLiteral("12.5 fps"));
    view->m_speed[0]->click();
    QCOMPARE(Shown(view->m_channels_combo), QStringLiteral("4 (37.5Sectors/sec)"));
    QCOMPARE(Shown(view->m_fps_combo), QStringLiteral("12.5 fps"));
}

void InterWindowTest::checksReportTheFirstMissingValue() {
    // Speed, channels and frame rate keep the defaults of InterFields, which are valid together at
    // double speed.
    InterFields whole;
    whole.m_video_name = "v.str";
    whole.m_video_format = "str (KOVA)";
    whole.m_sound_name = "s.xa";
    whole.m_output_name = "o.str";
    struct Case {
        void (*change)(InterFields&);
        const char* message;
    };
    // The first case clears two names but expects one message, which fixes the order of the
    // checks. The m_speed case clears nothing: the default channel label belongs to double speed,
    // so at normal speed it names no count.
    const Case cases[] = {
        {[](InterFields& f) { f.m_video_name.clear(), f.m_output_name.clear(); },
         "No video file name specified."},
        {[](InterFields& f) { f.m_video_format.clear(); }, "No video format specified."},
        {[](InterFields& f) { f.m_sound_name.clear(); }, "No audio file name specified."},
        {[](InterFields& f) { f.m_output_name.clear(); }, "No output file name specified."},
        {[](InterFields& f) { f.m_speed = kSpeedNormal; }, "No number of channels specified."},
        {[](InterFields& f) { f.m_fps_text.clear(); }, "No frame rate specified."},
    };
    for (const Case& c : cases) {
        InterFields fields = whole;
        c.change(fields);
        // Boxes add up over the cases, and the comparison below wants exactly one.
        desktop->Modal().boxes.clear();
        QVERIFY(!CheckedInterleaveMode(fields));
        QCOMPARE(desktop->Modal().boxes, std::vector<std::string>{c.message});
    }
    // Without sound no sound name is needed; the mode is the form's.
    InterFields silent = whole;
    silent.m_sound = 0;
    silent.m_sound_name.clear();
    silent.m_speed = kSpeedNormal;
    silent.m_channels_text = "2 (37.5Sectors/sec)";
    silent.m_fps_text = "16.7 fps";
    silent.m_leap = 1;
    silent.m_frequency = 1;
    silent.m_audio_mode = 1;
    const auto mode = CheckedInterleaveMode(silent);
    QVERIFY(mode);
    QCOMPARE(mode->channels, std::uint16_t{2});
    QCOMPARE(mode->fps, 16.7);
    QVERIFY(!mode->audio && !mode->doubleSpeed && mode->leap && !mode->leap2);
    // The radio values are indexes: 1 is the second button of each pair, so both flags come out
    // false.
    QVERIFY(!mode->is37_8kHz && !mode->stereo);

    // Through the window: after a refused Go it is idle and the flag free again.
    CInterView* view = Open();
    desktop->Modal().boxes.clear();
    view->OnGo();
    QCOMPARE(desktop->Modal().boxes, std::vector<std::string>{"No video file name specified."});
    // A Go that stops at its checks must still give back the flag and take its gauge and caption
    // away from the engine, or the next job would find them in use.
    QVERIFY(theApp().m_engine.m_interleave_free);
    QVERIFY(!view->FieldsShown().m_busy && !view->m_cancel_button->isEnabled());
    QVERIFY(!theApp().m_engine.m_gauge && !theApp().m_engine.m_caption);
}

void InterWindowTest::goIsRefusedWhileAnotherInterleaveHoldsTheFlag() {
    QVERIFY(desktop->MakeMedia());
    CInterView* view = Open();
    FillIn(view, desktop->Path("out.str"));
    CConvEngine& engine = theApp().m_engine;
    engine.m_interleave_free = false; // a Conversion video job runs
    view->OnGo();
    QCOMPARE(desktop->Modal().boxes,
             std::vector<std::string>{"Cannot interleave video with sound, now"});
    // The refusal comes before the output is created, so not even an empty file is left.
    QVERIFY(!FileExists(desktop->Path("out.str")));
    QVERIFY(!engine.m_interleave_free); // still the other job's
    QVERIFY(view->m_go_button->isEnabled());

    // A Conversion sound job takes only the sound flag: the interleave runs.
    engine.m_interleave_free = true;
    engine.m_sound_free = false;
    desktop->Modal().boxes.clear();
    view->OnGo();
    QVERIFY(desktop->Modal().boxes.empty());
    QVERIFY(FileExists(desktop->Path("out.str")));
}

void InterWindowTest::interleaveEqualsTheScriptsMakeAv() {
    QVERIFY(desktop->MakeMedia());
    // The reference comes from the command-line program with the same inputs. Its arguments x1,
    // 12.5fps, 2, TRUE, 18.9KHz and Mono match the controls set below one by one.
    QCOMPARE(RunScript(QString::fromStdString(desktop->Dir()), TOVIX_EXE_tovix,
                       "MakeAv(a.str, strKOVA, d.xa, ref.str, x1, 12.5fps, 2, TRUE, FALSE, "
                       "18.9KHz, Mono);\n"),
             0);
    CInterView* view = Open();
    FillIn(view, desktop->Path("win.str"));
    // The speed has to change before the channels are chosen: "2 (37.5Sectors/sec)" is only in the
    // normal-speed list.
    view->m_speed[1]->click();
    Choose(view->m_channels_combo, "2 (37.5Sectors/sec)");
    Choose(view->m_fps_combo, "12.5 fps");
    view->m_leap_check->click();
    view->m_frequency[1]->click();
    view->m_audio[1]->click();
    view->OnGo();
    QCOMPARE(desktop->Modal().boxes, std::vector<std::string>{});
    const Bytes reference = ReadFileBytes(desktop->Path("ref.str"));
    // ReadFileBytes gives an empty vector for a missing file, so two missing files would compare
    // equal. The lower bound of 46720 bytes rules that out.
    QVERIFY(reference.size() > 20 * 2336);
    QVERIFY(ReadFileBytes(desktop->Path("win.str")) == reference);

    CConvEngine& engine = theApp().m_engine;
    QVERIFY(engine.m_interleave_free && !engine.m_gauge && !engine.m_caption);
    QVERIFY(view->m_go_button->isEnabled() && !view->m_cancel_button->isEnabled());
    QCOMPARE(view->GaugeWidget()->Pos(), 0);
    QCOMPARE(view->m_caption_label->text(), QString());
}

void InterWindowTest::cancelStopsTheRunAndTheFrameWaitsForIt() {
    QVERIFY(desktop->MakeMedia());
    CInterView* view = Open();
    FillIn(view, desktop->Path("out.str"));
    CChildFrame* frame = theApp().Frame(WindowSlot::VideoSound);
    // Each flag starts at the value that fails the test, so a body that never ran cannot pass.
    bool closedDuringRun = true;
    bool busyDuringRun = false;
    bool idleAfterCancel = false;
    QString caption;
    // Queued before OnGo as a zero timer, which fires when the job first pumps messages. The
    // captured locals stay alive because OnGo returns within this function.
    DuringTheJob([&] {
        busyDuringRun = view->FieldsShown().m_busy && view->m_cancel_button->isEnabled();
        caption = view->m_caption_label->text();
        view->m_cancel_button->click();
        // Go is enabled as soon as Cancel is clicked, although OnGo has not returned yet. That is
        // why the frame still has to refuse the close on the next line.
        idleAfterCancel = view->m_go_button->isEnabled();
        closedDuringRun = frame->close();
    });
    view->OnGo();
    QVERIFY(busyDuringRun);
    QVERIFY(caption.startsWith(QStringLiteral("Video + Sound (Video:")));
    QVERIFY(idleAfterCancel);
    QVERIFY(!closedDuringRun);
    QCOMPARE(theApp().Frame(WindowSlot::VideoSound), frame);
    QVERIFY(desktop->Modal().boxes.empty()); // a cancel says nothing
    QVERIFY(theApp().m_engine.m_interleave_free);
    // What was written before the stop stays, short of the whole stream.
    const auto written = ReadFileBytes(desktop->Path("out.str")).size();
    QVERIFY(written > 0 && written < 20 * 2336);
    QVERIFY(frame->close());
}

void InterWindowTest::outputThatIsAnInputIsRefusedBeforeItIsMade() {
    QVERIFY(desktop->MakeMedia());
    // Read before the run, to prove afterwards that the refused job left its input untouched.
    const Bytes sound = ReadFileBytes(desktop->Path("d.xa"));
    CInterView* view = Open();
    // The sound file under another spelling.
    FillIn(view, desktop->Dir() + "/./d.xa");
    // "/./d.xa" and "/d.xa" differ as text but name one file, so comparing the two strings would
    // not be enough to refuse this.
    view->OnGo();
    QCOMPARE(desktop->Modal().boxes.size(), std::size_t{1});
    QVERIFY(desktop->Modal().boxes[0].find("over one of its sources") != std::string::npos);
    QVERIFY(ReadFileBytes(desktop->Path("d.xa")) == sound);
    QVERIFY(theApp().m_engine.m_interleave_free);
}

void InterWindowTest::mainWindowClosesOnlyAfterTheRun() {
    QVERIFY(desktop->MakeMedia());
    // These arguments are the form's defaults, so FillIn alone is enough to make the window's
    // output match.
    QCOMPARE(RunScript(QString::fromStdString(desktop->Dir()), TOVIX_EXE_tovix,
                       "MakeAv(a.str, strKOVA, d.xa, ref.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, "
                       "Stereo);\n"),
             0);
    CInterView* view = Open();
    FillIn(view, desktop->Path("out.str"));
    CMainFrame& main = desktop->Env().Main();
    bool closedDuringRun = true;
    DuringTheJob([&] { closedDuringRun = main.close(); });
    view->OnGo();
    QVERIFY(!closedDuringRun);
    // The run went on to its end under the asked-for close.
    QVERIFY(ReadFileBytes(desktop->Path("out.str")) == ReadFileBytes(desktop->Path("ref.str")));
    // Then the close is carried out.
    QTRY_VERIFY(!main.isVisible());
    TestDesktop::Settle();
    QVERIFY(!theApp().Frame(WindowSlot::VideoSound));
}

// Counterpart of speedButtonsKeepTheChannelCount: here a click on a speed button carries no
// channel count over.
void InterWindowTest::olderBuildHasNoSpeedHandlers() {
    SetCurrentBuild(kVantrelBuild);
    QVERIFY(desktop->MakeMedia());
    CInterView* view = Open();
    FillIn(view, desktop->Path("out.str"));
    view->m_speed[1]->click();
    // Only the radio changed: the lists still hold the double-speed labels.
    QCOMPARE(Shown(view->m_channels_combo), QStringLiteral("1 (150Sectors/sec)"));
    // The form's fields still say double speed too; they take in the radio only at the next
    // refresh.
    QCOMPARE(view->FieldsShown().m_speed, int{kSpeedDouble});
    // The next refresh refills for Normal; the old label names no entry there.
    emit view->m_output_edit->textEdited(view->m_output_edit->text());
    QCOMPARE(Items(view->m_channels_combo).front(), QStringLiteral("1 (75Sectors/sec)"));
    // No entry is chosen in place of the lost one, so the Go below stops at the channel check
    // instead of running with a count the user did not pick.
    QCOMPARE(view->m_channels_combo->currentIndex(), -1);
    view->OnGo();
    QCOMPARE(desktop->Modal().boxes, std::vector<std::string>{"No number of channels specified."});
    QVERIFY(!FileExists(desktop->Path("out.str")));
    // Once the user picks a count the run goes ahead.
    Choose(view->m_channels_combo, "1 (75Sectors/sec)");
    // The earlier message is still in the boxes, so the output file is what shows that this Go
    // ran.
    view->OnGo();
    QVERIFY(FileExists(desktop->Path("out.str")));
}

void InterWindowTest::rendersOffscreen() {
    CInterView* view = Open();
    QTest::keyClicks(view->m_video_edit, "movie.str");
    Choose(view->m_format_combo, "str (KOVA)");
    QTest::keyClicks(view->m_sound_edit, "movie.xa");
    QTest::keyClicks(view->m_output_edit, "final.str");
    QVERIFY(view->m_go_button->isEnabled());
    CChildFrame* frame = theApp().Frame(WindowSlot::VideoSound);
    const QPixmap shot = frame->grab();
    QVERIFY(shot.width() >= view->width() && shot.height() >= view->height());
    // Every control lies inside the form.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(view->rect().contains(child->geometry()),
                 qPrintable(child->metaObject()->className()));
    // The picture is saved only when the variable names a directory; unset or empty, the test
    // writes nothing.
    if (const QByteArray dir = qgetenv("TOVIX_SHOT_DIR"); !dir.isEmpty())
        QVERIFY(shot.save(QString::fromUtf8(dir) + "/video-sound-window.png"));
}

// Supplies main with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(InterWindowTest)
#include "inter_window_test.moc"

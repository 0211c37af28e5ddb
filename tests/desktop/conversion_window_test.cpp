// The Conversion window on its form, offscreen: the lists and names as the user
// types and chooses, the buttons' states, Attributes, the two browse buttons, and
// Go, Cancel and closing while a job runs. Every modal window is answered by the
// test.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <filesystem>
#include <fstream>

#include "app/vantrel_app.h"
#include "desktop/conversion/conv_view.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/gauge.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/params/kova_view.h"
#include "desktop/params/xa_view.h"
#include "desktop_test_support.h"
#include "media/format_table.h"

namespace fs = std::filesystem;

namespace {

QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// Chooses an entry as the user does: the selection changes, then the handler runs.
void Choose(QComboBox* list, const QString& entry) {
    // findText gives -1 for an entry that is not in the list. QVERIFY2 then returns from this
    // helper only, so the calling test is marked failed but still runs its next lines.
    const int index = list->findText(entry);
    QVERIFY2(index >= 0, qPrintable(entry));
    list->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand.
    emit list->activated(index);
}

// Works through key events, so the edit reports user input as it would for a person at the
// keyboard. The form sees the emptied name and then every partial name, not just the final text.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Writes prefix0001.rgb and onward into the current directory, each one raw picture of 32 x 32
// pixels at 3 bytes, 3072 bytes in all. The size has to agree with the raw width and height set in
// init().
void WriteFrames(const std::string& prefix, int count) {
    for (int f = 1; f <= count; ++f) {
        std::string digits = std::to_string(f);
        // Pads to four digits: 8 becomes "0008". The count must stay below 10000, because with
        // five digits the unsigned subtraction wraps to a huge length and insert throws.
        digits.insert(0, 4 - digits.size(), '0');
        std::vector<char> frame(32 * 32 * 3);
        // The cast keeps the low eight bits, and the frame number shifts the pattern: frame 1
        // starts 31, 38, 45 and frame 2 starts 62, 69, 76, so neighbouring frames differ.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<char>(i * 7 + static_cast<std::size_t>(f) * 31);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a job reads it.
        std::ofstream(prefix + digits + ".rgb", std::ios::binary)
            .write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
}

} // namespace

// QtTest calls init() before and cleanup() after each slot, so a test gets a new desktop while
// theApp() and its engine outlive it. The tests drive the form's widgets through View() and then
// compare widgets, stored fields, message boxes and files on disk. Go's click returns only when
// the job is over, so whatever must happen during a job is done from a timer.
class ConversionWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The application object already exists here, and on Unix creating it adopts the user's
    // locale. Going back to "C" keeps the point as decimal separator in the C number functions.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void init() {
        m_test = std::make_unique<TestDesktop>();
        QVERIFY(m_test->Start());
        theApp().m_raw_width = 32; // what the Width & Height prompt keeps when cancelled
        theApp().m_raw_height = 32;
    }
    void cleanup() {
        // The desktop has to go first: the loops below check that its destruction cleared every
        // frame and view pointer registered in theApp().
        m_test.reset();
        for (CChildFrame* frame : theApp().m_frames)
            QVERIFY(!frame);
        for (BoundView* view : theApp().m_views)
            QVERIFY(!view);
        // All three flags must be true again, or a job or a test has left the engine marked busy
        // for the next test.
        CConvEngine& engine = theApp().m_engine;
        QVERIFY(engine.m_video_free && engine.m_sound_free && engine.m_interleave_free);
    }

    void freshWindow() {
        CConvView& v = View();
        const ConvFields& f = v.FieldsShown();
        QVERIFY(f.m_in_name.empty() && f.m_out_name.empty() && f.m_in_format.empty() &&
                f.m_out_format.empty());
        QVERIFY(!v.m_go_button->isEnabled() && !v.m_cancel_button->isEnabled() &&
                !v.m_attributes->isEnabled());
        QCOMPARE(Entries(v.m_in_combo), QStringList({"avi (Uncompressed)", "bs", "pcm (16bit)",
                                                     "rgb", "str (KOVA)", "tim", "wav", "yuv"}));
        QCOMPARE(Entries(v.m_out_combo),
                 QStringList({"avi (Uncompressed)", "bs", "rgb", "str (KOVA)", "xa"}));
        // -1 means that no entry is chosen, although both lists are already filled.
        QCOMPARE(v.m_in_combo->currentIndex(), -1);
        QCOMPARE(v.m_out_combo->currentIndex(), -1);
        // The frame fits the form; the gauge runs 5 to 15 pixels under the caption line.
        CChildFrame* frame = theApp().Frame(WindowSlot::Conversion);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Conversion"));
        QCOMPARE(frame->widget()->size(), v.size());
        QVERIFY(v.GaugeWidget());
        const QRect caption = v.m_caption_label->geometry();
        // QRect::bottom() is the last row inside the rectangle. With a caption at top 10 and
        // height 20 it is 29, so the gauge starts at 35, five rows below the first free row 30.
        QCOMPARE(v.GaugeWidget()->geometry(),
                 QRect(caption.left(), caption.bottom() + 6, caption.width(), 10));
        QCOMPARE(v.GaugeWidget()->parentWidget(), static_cast<QWidget*>(&v));
    }

    void typingAnInputNameRefillsTheTargets() {
        CConvView& v = View();
        QTest::keyClicks(v.m_in_edit, "C:\\clip\\a.avi");
        QCOMPARE(v.FieldsShown().m_in_format, std::string(kFormatAvi));
        QCOMPARE(v.m_in_combo->currentText(), QStringLiteral("avi (Uncompressed)"));
        QCOMPARE(Entries(v.m_out_combo), QStringList({"bs", "rgb", "str (KOVA)"}));
        QCOMPARE(v.m_out_combo->currentIndex(), -1);
        // With no target chosen yet, the proposed output name is the input name without its
        // extension; choosing a target below adds ".str".
        QCOMPARE(v.m_out_edit->text(), QStringLiteral("C:\\clip\\a"));
        QVERIFY(!v.m_go_button->isEnabled() && !v.m_attributes->isEnabled());

        Choose(v.m_out_combo, "str (KOVA)");
        QCOMPARE(v.m_out_edit->text(), QStringLiteral("C:\\clip\\a.str"));
        QVERIFY(v.m_go_button->isEnabled() && v.m_attributes->isEnabled());
        QVERIFY(!v.m_cancel_button->isEnabled());

        // Attributes opens the KOVA Parameters window, and brings it forward after.
        v.m_attributes->click();
        CChildFrame* kova = theApp().Frame(WindowSlot::KovaParameters);
        QVERIFY(kova && qobject_cast<CKovaView*>(kova->widget()));
        QCOMPARE(kova->windowTitle(), QStringLiteral("KOVA Parameters"));
        // Puts the parameters window behind again, so the second click has to raise it. The same
        // frame pointer afterwards shows that no second window was made.
        theApp().Frame(WindowSlot::Conversion)->ActivateFrame();
        v.m_attributes->click();
        QCOMPARE(theApp().Frame(WindowSlot::KovaParameters), kova);
        QCOMPARE(m_test->Desktop().MainFrame()->ActiveFrame(), kova);

        // An output format that the new input does not offer: the list shows none,
        // the field keeps it until the form is read again.
        Type(v.m_in_edit, "C:\\clip\\b.wav");
        QCOMPARE(Entries(v.m_out_combo), QStringList({"xa"}));
        QCOMPARE(v.m_out_combo->currentIndex(), 0); // the only target, chosen at once
        QCOMPARE(v.m_out_edit->text(), QStringLiteral("C:\\clip\\b.xa"));
        v.m_attributes->click();
        QVERIFY(qobject_cast<CXaView*>(theApp().Frame(WindowSlot::XaParameters)->widget()));

        Choose(v.m_in_combo, "rgb");
        QCOMPARE(Entries(v.m_out_combo), QStringList({"avi (Uncompressed)", "bs", "str (KOVA)"}));
        QCOMPARE(v.m_out_combo->currentIndex(), -1);
        QCOMPARE(v.FieldsShown().m_out_format, std::string(kFormatXa));

        // Equal names: nothing to do.
        Choose(v.m_out_combo, "bs");
        // Go is enabled while the names differ, so the equal name typed next is what disables it.
        QVERIFY(v.m_go_button->isEnabled());
        Type(v.m_out_edit, v.m_in_edit->text());
        QVERIFY(!v.m_go_button->isEnabled());
    }

    void browseButtons() {
        CConvView& v = View();
        WriteFrames("pic", 1);
        // Cancelled: nothing changes.
        v.m_in_browse->click();
        QVERIFY(v.FieldsShown().m_in_name.empty());
        QVERIFY(theApp().m_last_path.empty());
        // The chosen file opens in its own window too, and the form takes its path.
        const std::string path = m_test->Dir().filePath("pic0001.rgb").toStdString();
        m_test->Modal().fileAnswers = {path};
        // Counted just before the click, so the check does not depend on how many windows the
        // desktop opens at start.
        const auto windows = m_test->Desktop().MainFrame()->MdiArea()->subWindowList().size();
        v.m_in_browse->click();
        QCOMPARE(v.m_in_edit->text().toStdString(), path);
        QCOMPARE(v.FieldsShown().m_in_format, std::string(kFormatRgb));
        QCOMPARE(m_test->Desktop().MainFrame()->MdiArea()->subWindowList().size(), windows + 1);
        QCOMPARE(Entries(v.m_out_combo), QStringList({"avi (Uncompressed)", "bs", "str (KOVA)"}));

        // The output: any name, the format is not derived from it.
        m_test->Modal().fileAnswers = {std::string("out/movie.str")};
        v.m_out_browse->click();
        QCOMPARE(v.m_out_edit->text(), QStringLiteral("out/movie.str"));
        QVERIFY(v.FieldsShown().m_out_format.empty());
        QCOMPARE(m_test->Modal().filters.back(), std::string(kConvOutputFilter));
    }

    void goRunsTheJobAndCancelStopsIt() {
        CConvView& v = View();
        WriteFrames("mov", 8);
        // Only the first file is named; the job follows the numbering through mov0008.rgb and
        // writes one .bs for each frame.
        Type(v.m_in_edit, "mov0001.rgb");
        Choose(v.m_out_combo, "bs");
        QCOMPARE(v.m_out_edit->text(), QStringLiteral("mov0001.bs"));
        v.m_go_button->click();
        QVERIFY(fs::exists("mov0008.bs") && !fs::exists("mov0009.bs"));
        QVERIFY(m_test->Modal().boxes.empty());
        QVERIFY(v.m_go_button->isEnabled());
        QCOMPARE(v.GaugeWidget()->Pos(), 0);
        QVERIFY(v.m_caption_label->text().isEmpty());

        // Again, with Cancel pressed while the second frame is made; closing the
        // window is refused until Go has returned.
        Choose(v.m_out_combo, "str (KOVA)");
        CChildFrame* frame = theApp().Frame(WindowSlot::Conversion);
        bool checked = false;
        // A timer of 0 ms fires whenever events are processed, which lets the lambda run inside
        // the job while the click on Go is still on the stack.
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (checked || v.m_caption_label->text() != QStringLiteral("Video(1/8)"))
                return;
            // Set before the checks, so that neither a failed check, which returns from the
            // lambda, nor events processed inside it can run them a second time.
            checked = true;
            QVERIFY(!v.m_go_button->isEnabled() && v.m_cancel_button->isEnabled());
            QVERIFY(!frame->close());
            v.m_cancel_button->click();
            // Cancel switches the buttons back at once, before the job has unwound, so an enabled
            // Go button does not mean that the window may close.
            QVERIFY(v.m_go_button->isEnabled() && !v.m_cancel_button->isEnabled());
            QVERIFY(!frame->close()); // Go has not returned yet
        });
        timer.start(0);
        v.m_go_button->click();
        timer.stop();
        // Without this the test would pass even if the caption never appeared and none of the
        // checks in the lambda ran.
        QVERIFY(checked);
        // A cancelled job leaves its output file in place.
        QVERIFY(fs::exists("mov0001.str"));
        QCOMPARE(v.GaugeWidget()->Pos(), 0);
        QVERIFY(v.m_caption_label->text().isEmpty());
        QCOMPARE(theApp().Frame(WindowSlot::Conversion), frame);
        QVERIFY(frame->close());
    }

    // Closing the program under a job waits for the job; a name with no known
    // extension names no format, so there is nothing to start.
    void closingTheProgramWaitsForTheJob() {
        CConvView& v = View();
        Type(v.m_in_edit, "notes.txt");
        QVERIFY(v.FieldsShown().m_in_format.empty());
        QVERIFY(!v.m_go_button->isEnabled());

        WriteFrames("end", 4);
        Type(v.m_in_edit, "end0001.rgb");
        Choose(v.m_out_combo, "str (KOVA)");
        CMainFrame* main = m_test->Desktop().MainFrame();
        bool asked = false;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (asked)
                return;
            asked = true;
            main->close();
            // The close request is only remembered: the main window and the form must survive,
            // since the job is still running below this call.
            QVERIFY(main->isVisible());
            QVERIFY(theApp().Frame(WindowSlot::Conversion));
        });
        timer.start(0);
        v.m_go_button->click();
        timer.stop();
        QVERIFY(asked);
        QVERIFY(fs::exists("end0001.str"));
        // The postponed close may need further turns of the event loop, so this keeps processing
        // events until the window is hidden or the time limit passes.
        QTRY_VERIFY(!main->isVisible());
        QVERIFY(!theApp().Frame(WindowSlot::Conversion));
    }

    void goRefusedWhileAScriptRuns() {
        CConvView& v = View();
        WriteFrames("ref", 1);
        Type(v.m_in_edit, "ref0001.rgb");
        Choose(v.m_out_combo, "bs");
        CConvEngine& engine = theApp().m_engine;
        // Clearing the flags by hand makes the engine look occupied without running a script.
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = false;
        QTest::keyClick(v.m_out_edit, Qt::Key_Return); // Enter presses Go
        // Restored before the checks, because a failing check leaves the test at once and
        // cleanup() expects the flags to be true.
        engine.m_video_free = engine.m_sound_free = engine.m_interleave_free = true;
        QCOMPARE(m_test->Modal().boxes,
                 std::vector<std::string>{"Cannot convert video and sound, now."});
        QVERIFY(v.m_go_button->isEnabled());
        QVERIFY(!fs::exists("ref0001.bs"));
    }

    void aMissingInputIsReported() {
        CConvView& v = View();
        // The extension alone settles the format, so Go is enabled for a file that does not exist;
        // its absence shows only when the job tries to open it.
        Type(v.m_in_edit, "none0001.rgb");
        Choose(v.m_out_combo, "str (KOVA)");
        v.m_go_button->click();
        QCOMPARE(m_test->Modal().boxes, std::vector<std::string>{"Cannot open none0001.rgb"});
        QVERIFY(!fs::exists("none0001.str"));
        QVERIFY(v.m_go_button->isEnabled());
    }

private:
    // The Conversion window must be open: neither the frame nor the cast is checked. The reference
    // is good only until that window closes.
    CConvView& View() {
        return *static_cast<CConvView*>(theApp().Frame(WindowSlot::Conversion)->widget());
    }

    std::unique_ptr<TestDesktop> m_test;
};

// Widgets need the QApplication that this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ConversionWindowTest)
#include "conversion_window_test.moc"

// The Multi Channel window on its form, offscreen: rows enabled by the total, the
// length shown by the termination and range-checked, Go's enabling, the output
// refused when it is an input, inputs that cannot be opened, a four-channel pack
// equal to the script's Pack4ch, Cancel during the pack, the File Type dialog, and
// the older build's rows with their Sub Header check boxes.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

#include "codec/kova_tables.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/gauge.h"
#include "desktop/interleave/inter_view.h"
#include "desktop/pack/file_type_dlg.h"
#include "desktop/pack/pack_view.h"
#include "fifo_release.h"
#include "job_window_support.h"
#include "older/vantrel_build.h"

namespace {

void Type(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

} // namespace

// Qt Test runs each private slot as a test of its own, with init() before it and cleanup() after
// it. A test opens the window by its command, works the view's public controls or calls its
// handlers directly, then checks three things: the outcome returned, the fields the view holds,
// and the message boxes and files left behind. Modal dialogs are answered from queues on the
// desktop, which must be filled before the click that opens the dialog.
class PackWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newWindowEnablesTheCountedRows();
    void terminationShowsTheLength();
    void goFollowsTheNamesAtEachRefresh();
    void outputThatIsAnInputNamesTheHighestChannel();
    void lengthOutOfRangeStopsGo();
    void inputThatCannotBeOpenedLeavesNoOutput();
    void anOutputThatIsAFifoIsRefusedAtOnce();
    void fourChannelPackEqualsTheScriptsPack4ch();
    void cancelRemovesTheOutputAndTheFrameWaitsForIt();
    void packRunsBesideAnInterleave();
    void fileTypeDialogKeepsTheTypeOnCancel();
    void olderBuildRowsCarrySubHeaderChecks();
    void rendersOffscreen();

private:
    CPackView* Open() {
        return desktop->Open<CPackView>(command::kMultiChannel, WindowSlot::MultiChannel);
    }
    std::string Path(const char* name) const { return desktop->Path(name); }
    // This is the live list, not a copy. A test clears it between two steps so that the next
    // comparison sees only the boxes of the later step.
    std::vector<std::string>& Boxes() { return desktop->Modal().boxes; }

    // Held by pointer so that cleanup() can destroy the desktop, windows included, before it
    // checks that the application has forgotten them.
    std::unique_ptr<JobWindowDesktop> desktop;
};

void PackWindowTest::init() {
    // theApp() is shared by the tests, so the engine is replaced first: flags or pointers set by
    // an earlier test must not reach this one.
    theApp().m_engine = CConvEngine();
    desktop = std::make_unique<JobWindowDesktop>();
    QVERIFY(desktop->Start());
}

void PackWindowTest::cleanup() {
    // The desktop has to go before the two checks below, which require that both the frame and the
    // view have left their slot.
    desktop.reset();
    // Some tests switch to the older build and return without switching back. cleanup() also runs
    // after a failed check, so the build is put back here rather than in those tests.
    SetCurrentBuild(kTovixBuild);
    QVERIFY(!theApp().Frame(WindowSlot::MultiChannel));
    QVERIFY(!theApp().View(WindowSlot::MultiChannel));
}

void PackWindowTest::newWindowEnablesTheCountedRows() {
    CPackView* view = Open();
    QVERIFY(view);
    QCOMPARE(theApp().Frame(WindowSlot::MultiChannel)->windowTitle(),
             QStringLiteral("Multi Channel"));
    QCOMPARE(view->m_total_combo->currentText(), QStringLiteral("8"));
    QCOMPARE(view->m_total_combo->count(), 6);
    // The loop runs over the uncounted rows as well. With the total at 8, rows 0 to 7 are enabled
    // and row 8 onwards must be disabled, while termination 0, the hidden length and the
    // zero-based channel number hold for both groups.
    for (std::size_t i = 0; i < kMaxPackChannels; ++i) {
        const PackRowControls& row = view->m_rows[i];
        const bool counted = i < 8;
        QCOMPARE(row.name->isEnabled(), counted);
        QCOMPARE(row.channel->isEnabled(), counted);
        QCOMPARE(row.fileType->isEnabled(), counted);
        QCOMPARE(row.termination[2]->isEnabled(), counted);
        QVERIFY(row.termination[0]->isChecked());
        QVERIFY(row.length->isHidden());
        // In this build a row has a file type button and no Sub Header check box, so the pointer
        // stays null. Code that handles rows has to test it first.
        QVERIFY(!row.subHeader);
        QCOMPARE(row.channel->text(), QString::number(i));
    }
    // Go is off because no file is named yet, and Cancel because no job is running.
    QVERIFY(!view->m_go_button->isEnabled() && !view->m_cancel_button->isEnabled());
    QVERIFY(!view->m_sub_header_check->isChecked());

    // The largest and smallest totals test the edges: 32 reaches index 31, and 2 enables index 1
    // but not index 2.
    Choose(view->m_total_combo, "32");
    QVERIFY(view->m_rows[31].name->isEnabled());
    Choose(view->m_total_combo, "2");
    QVERIFY(view->m_rows[1].name->isEnabled() && !view->m_rows[2].name->isEnabled());
}

void PackWindowTest::terminationShowsTheLength() {
    CPackView* view = Open();
    PackRowControls& row = view->m_rows[2];
    row.termination[1]->click();
    QVERIFY(row.length->isVisible());
    QCOMPARE(row.length->text(), QStringLiteral("4"));
    QCOMPARE(view->FieldsShown().m_rows[2].m_termination, 1);
    row.termination[2]->click();
    QVERIFY(row.length->isVisible());
    row.termination[0]->click();
    QVERIFY(row.length->isHidden());
    // Shown or hidden whether the row is counted or not.
    Choose(view->m_total_combo, "32");
    // Row 20 is clicked while the total is 32, because a disabled button ignores click(). Only
    // then does the total drop to 8, which disables the row but leaves its length in view.
    view->m_rows[20].termination[2]->click();
    Choose(view->m_total_combo, "8");
    QVERIFY(!view->m_rows[20].name->isEnabled() && view->m_rows[20].length->isVisible());
}

void PackWindowTest::goFollowsTheNamesAtEachRefresh() {
    CPackView* view = Open();
    // Setting the text does not by itself re-evaluate Go. The browse below does, and it finds both
    // an output name and an input name.
    Type(view->m_output_edit, "out.str");
    // The answer is queued first, since the click returns only once the file dialog has been
    // answered.
    desktop->Modal().fileAnswers = {std::string("/media/a.xa")};
    view->m_rows[3].channel->click();
    QCOMPARE(view->m_rows[3].name->text(), QStringLiteral("/media/a.xa"));
    QCOMPARE(desktop->Modal().filters.back(),
             std::string("Str(*.str) XA-ADPCM(*.xa)|*.str;*.xa|Any (*.*)|*.*||"));
    // One named row is enough, and it need not be the first: here only row 3 has a name.
    QVERIFY(view->m_go_button->isEnabled());

    // A name typed by hand counts at the next refresh only.
    view->m_rows[3].name->clear();
    QVERIFY(view->m_go_button->isEnabled());
    // Choosing the total that is already shown serves as a plain refresh. It is this step, not the
    // clearing of the name, that turns Go off.
    Choose(view->m_total_combo, "8");
    QVERIFY(!view->m_go_button->isEnabled());
    Type(view->m_rows[5].name, "b.str");
    Choose(view->m_total_combo, "2"); // row 5 is not counted
    QVERIFY(!view->m_go_button->isEnabled());
    Type(view->m_rows[0].name, "a.str");
    Choose(view->m_total_combo, "2");
    QVERIFY(view->m_go_button->isEnabled());
}

void PackWindowTest::outputThatIsAnInputNamesTheHighestChannel() {
    QVERIFY(desktop->MakeMedia());
    CPackView* view = Open();
    const std::string out = Path("out.str");
    Type(view->m_output_edit, out);
    // Rows 2 and 5 both name the output and row 6 names another file, so a message with ch 5 shows
    // that the highest matching channel is reported, not the first.
    Type(view->m_rows[2].name, out);
    Type(view->m_rows[5].name, out);
    Type(view->m_rows[6].name, Path("d.xa"));
    // OnGo() is called directly to get its outcome. The button's enabled state, which typed names
    // have not refreshed, plays no part.
    QCOMPARE(view->OnGo(), PackGoOutcome::Refused);
    // The box shows the text without its closing line feed.
    QCOMPARE(Boxes(), std::vector<std::string>{"Input file name(ch 5) and output file name is "
                                               "the same.(" +
                                               out + ")"});
    QVERIFY(!FileExists(out));

    // The same file under another spelling is refused too, and left whole.
    const Bytes sound = ReadFileBytes(Path("d.xa"));
    // With rows 2 and 5 emptied, only row 6 can clash. The output is then spelled with "/./", so
    // comparing the two names as text would not find the match.
    Type(view->m_rows[2].name, "");
    Type(view->m_rows[5].name, "");
    Type(view->m_output_edit, desktop->Dir() + "/./d.xa");
    Boxes().clear();
    QCOMPARE(view->OnGo(), PackGoOutcome::Refused);
    QCOMPARE(Boxes().size(), std::size_t{1});
    QVERIFY(Boxes()[0].starts_with("Input file name(ch 6)"));
    QVERIFY(ReadFileBytes(Path("d.xa")) == sound);

    Type(view->m_output_edit, "");
    Boxes().clear();
    QCOMPARE(view->OnGo(), PackGoOutcome::Refused);
    QCOMPARE(Boxes(), std::vector<std::string>{"No output file name"});
}

void PackWindowTest::lengthOutOfRangeStopsGo() {
    QVERIFY(desktop->MakeMedia());
    CPackView* view = Open();
    Type(view->m_output_edit, Path("out.str"));
    Type(view->m_rows[0].name, Path("d.xa"));
    view->m_rows[0].termination[2]->click();
    // The expected text comes from the exchange code itself, so the test follows the wording used
    // there and fixes only the limits, 0 and 65535.
    const std::string range = CDataExchange::IntRangeMessage(0, 65535);
    for (const auto& [length, message] :
         {std::pair{"-1", range}, std::pair{"70000", range},
          std::pair{"x", std::string(CDataExchange::kNotAnInteger)}}) {
        view->m_rows[0].length->setText(QString::fromUtf8(length));
        Boxes().clear();
        // NotStarted, unlike Refused, means that the fields could not be read from the controls,
        // so Go ended before any file was touched.
        QCOMPARE(view->OnGo(), PackGoOutcome::NotStarted);
        QCOMPARE(Boxes(), std::vector<std::string>{message});
        QVERIFY(!FileExists(Path("out.str")));
        // A failed exchange must not store the bad value: the field keeps its starting length of
        // 4.
        QCOMPARE(view->FieldsShown().m_rows[0].m_length, 4);
    }
    // The largest 16-bit count is taken as it is; a pack runs with the row's length.
    view->m_rows[0].length->setText(QStringLiteral("65535"));
    QVERIFY(view->UpdateData(true));
    QCOMPARE(view->FieldsShown().m_rows[0].m_length, 65535);
    // Termination 2 with length 3 adds three null sectors after the sound. The total is still 8,
    // so the seven unnamed channels take up their place in each round. If d.xa had 10 sectors of
    // 2336 bytes, the output would be (10 + 3) * 8 * 2048 = 212992 bytes.
    view->m_rows[0].length->setText(QStringLiteral("3"));
    Boxes().clear();
    QCOMPARE(view->OnGo(), PackGoOutcome::Done);
    QCOMPARE(Boxes(), std::vector<std::string>{});
    // Each round holds one sector of each of the 8 channels: the sound's sectors,
    // then its 3 null sectors, as 2048-byte sectors.
    QCOMPARE(ReadFileBytes(Path("out.str")).size(),
             (ReadFileBytes(Path("d.xa")).size() / 2336 + 3) * 8 * 2048);
}

void PackWindowTest::inputThatCannotBeOpenedLeavesNoOutput() {
    QVERIFY(desktop->MakeMedia());
    CPackView* view = Open();
    Type(view->m_output_edit, Path("out.str"));
    Type(view->m_rows[0].name, Path("d.xa"));
    Type(view->m_rows[1].name, Path("missing.xa"));
    // The outcome is Failed rather than Refused. Although the first input is sound, no output may
    // remain once the second cannot be opened.
    QCOMPARE(view->OnGo(), PackGoOutcome::Failed);
    QCOMPARE(Boxes(), std::vector<std::string>{"Cannot open " + Path("missing.xa")});
    QVERIFY(!FileExists(Path("out.str")));
    QVERIFY(!view->FieldsShown().m_busy && view->m_go_button->isEnabled());
    // The engine must let go of the window's gauge and caption on the failing path too, or they
    // would stay set after the job that used them.
    QVERIFY(!theApp().m_engine.m_gauge && !theApp().m_engine.m_caption);

    // An empty input is no such failure: its channel ends at once.
    WriteFileBytes(Path("empty.xa"), {});
    Type(view->m_rows[1].name, Path("empty.xa"));
    Boxes().clear();
    QCOMPARE(view->OnGo(), PackGoOutcome::Done);
    QCOMPARE(Boxes(), std::vector<std::string>{});
    QVERIFY(FileExists(Path("out.str")));
}

// A FIFO as the output of a pack or of an interleave: the "Cannot open" refusal at
// once, never a wait for a reader, and the window ready again.
void PackWindowTest::anOutputThatIsAFifoIsRefusedAtOnce() {
    QVERIFY(desktop->MakeMedia());
    const std::string fifo = Path("fifo.str");
    QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
    const FifoRelease release({fifo});
    // The clock covers both windows. A plain open of a FIFO for writing waits until a reader opens
    // it, so a job that did this would run past the limit checked below.
    QElapsedTimer clock;
    clock.start();

    CPackView* view = Open();
    Type(view->m_output_edit, fifo);
    Type(view->m_rows[0].name, Path("d.xa"));
    QCOMPARE(view->OnGo(), PackGoOutcome::Refused);
    QVERIFY(!view->FieldsShown().m_busy);

    auto* inter = desktop->Open<CInterView>(command::kVideoSound, WindowSlot::VideoSound);
    QTest::keyClicks(inter->m_video_edit, QString::fromStdString(Path("a.str")));
    Choose(inter->m_format_combo, "str (KOVA)");
    QTest::keyClicks(inter->m_sound_edit, QString::fromStdString(Path("d.xa")));
    QTest::keyClicks(inter->m_output_edit, QString::fromStdString(fifo));
    inter->OnGo();
    // A refused interleave has to hand back the job-free flag, otherwise no later interleave could
    // start.
    QVERIFY(theApp().m_engine.m_interleave_free);

    QVERIFY(clock.elapsed() < 1000);
    // The count is checked before the indexing. QCOMPARE returns from the test on a mismatch, so
    // the two lines below do not read past the end.
    QCOMPARE(Boxes().size(), std::size_t{2});
    QCOMPARE(Boxes()[0], "Cannot open " + fifo);
    QCOMPARE(Boxes()[1], "Cannnot open " + fifo); // the interleaver's own spelling
}

void PackWindowTest::fourChannelPackEqualsTheScriptsPack4ch() {
    QVERIFY(desktop->MakeMedia());
    // Four inputs of different lengths and kinds: XA sound, a 2336-byte STR, a
    // 2048-byte STR and plain data, with each termination.
    QCOMPARE(RunScript(QString::fromStdString(desktop->Dir()), TOVIX_EXE_tovix,
                       "MakeAv(a.str, strKOVA, d.xa, av.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, "
                       "Stereo);\n"
                       "Pack4ch(ref.str, TRUE, d.xa, 0, 1, 3, av.str, 0, 0, 0, a.str, 1, 2, 2, "
                       "data.bin, 2, 1, 1);\n"),
             0);
    CPackView* view = Open();
    Choose(view->m_total_combo, "4");
    struct Row {
        const char* file;
        int type;
        int termination;
        const char* length;
    };
    // These are the script's arguments again, row for row: "d.xa, 0, 1, 3" becomes type 0,
    // termination 1, length 3. A change on one side must be made on the other, or the outputs
    // differ.
    const Row rows[] = {
        {"d.xa", 0, 1, "3"}, {"av.str", 0, 0, "0"}, {"a.str", 1, 2, "2"}, {"data.bin", 2, 1, "1"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        desktop->Modal().fileAnswers = {Path(rows[i].file)};
        view->m_rows[i].channel->click();
        // The handler runs later, when the File Type button opens its dialog, so it captures the
        // type by value. The cast relies on that dialog being the next modal one.
        desktop->Modal().handlers.push_back([type = rows[i].type](QDialog& dialog) {
            auto& types = static_cast<CFileTypeDlg&>(dialog);
            types.m_types[static_cast<std::size_t>(type)]->click();
            types.OnOK();
            return types.result();
        });
        view->m_rows[i].fileType->click();
        view->m_rows[i].termination[static_cast<std::size_t>(rows[i].termination)]->click();
        // For av.str termination 0 keeps the length field hidden, but its text is set all the
        // same, to match the script's 0.
        view->m_rows[i].length->setText(QString::fromUtf8(rows[i].length));
    }
    view->m_sub_header_check->click();
    desktop->Modal().fileAnswers = {Path("win.str")};
    view->m_output_browse->click();
    // Browsing for the output was the last refresh, so Go is enabled here without choosing the
    // total again.
    QVERIFY(view->m_go_button->isEnabled());
    QCOMPARE(view->OnGo(), PackGoOutcome::Done);
    QCOMPARE(Boxes(), std::vector<std::string>{});
    const Bytes reference = ReadFileBytes(Path("ref.str"));
    // This guards the comparison below from passing on two empty or tiny files: the reference must
    // exceed 4 * 10 * 2336 = 93440 bytes, which is ten rounds of four sectors.
    QVERIFY(reference.size() > 4 * 10 * 2336);
    QVERIFY(ReadFileBytes(Path("win.str")) == reference);
    QVERIFY(!view->FieldsShown().m_busy && view->m_go_button->isEnabled());
    QCOMPARE(view->GaugeWidget()->Pos(), 0);
}

void PackWindowTest::cancelRemovesTheOutputAndTheFrameWaitsForIt() {
    QVERIFY(desktop->MakeMedia());
    CPackView* view = Open();
    Type(view->m_output_edit, Path("out.str"));
    Type(view->m_rows[0].name, Path("d.xa"));
    Choose(view->m_total_combo, "8");
    CChildFrame* frame = theApp().Frame(WindowSlot::MultiChannel);
    // The three results start at the opposite of what is expected. If the function given to
    // DuringTheJob never ran, the checks after the pack would fail instead of passing unnoticed.
    bool closed = true;
    bool busy = false;
    PackGoOutcome again = PackGoOutcome::Done;
    // This runs inside the OnGo() call below, while the pack pumps events. The locals captured by
    // reference are therefore still alive.
    DuringTheJob([&] {
        busy = view->FieldsShown().m_busy && view->m_cancel_button->isEnabled();
        view->m_cancel_button->click();
        // Shown as idle, but the first Go is still under way: a second does nothing.
        again = view->OnGo();
        // Cancel has been pressed, but the pack has yet to unwind through the view, so the frame
        // must refuse to close under it.
        closed = frame->close();
    });
    // A cancelled pack reports Failed, like one that meets an error, but without a message box.
    QCOMPARE(view->OnGo(), PackGoOutcome::Failed);
    QVERIFY(busy);
    QCOMPARE(again, PackGoOutcome::NotStarted);
    QVERIFY(!closed);
    QCOMPARE(theApp().Frame(WindowSlot::MultiChannel), frame);
    QVERIFY(!FileExists(Path("out.str")));
    QCOMPARE(Boxes(), std::vector<std::string>{});
    QVERIFY(view->m_go_button->isEnabled());
    // The same close that was refused during the pack succeeds once OnGo() has returned.
    QVERIFY(frame->close());
}

void PackWindowTest::packRunsBesideAnInterleave() {
    QVERIFY(desktop->MakeMedia());
    QCOMPARE(RunScript(QString::fromStdString(desktop->Dir()), TOVIX_EXE_tovix,
                       "MakeAv(a.str, strKOVA, d.xa, ref.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, "
                       "Stereo);\n"),
             0);
    auto* inter = desktop->Open<CInterView>(command::kVideoSound, WindowSlot::VideoSound);
    QTest::keyClicks(inter->m_video_edit, QString::fromStdString(Path("a.str")));
    Choose(inter->m_format_combo, "str (KOVA)");
    QTest::keyClicks(inter->m_sound_edit, QString::fromStdString(Path("d.xa")));
    QTest::keyClicks(inter->m_output_edit, QString::fromStdString(Path("av.str")));
    CPackView* view = Open();
    Type(view->m_output_edit, Path("out.str"));
    Type(view->m_rows[0].name, Path("d.xa"));

    // The pack takes no job-free flag: pressed during the interleave it runs to its
    // end inside the interleave's pumping. Its settings sync leaves the codec's
    // working tables to the running job.
    CVantrelApp& app = theApp();
    // The matrices belong to the shared application object, so they are kept here and put back at
    // the end of the test.
    const CVantrelApp::QMatrix edited = app.m_q_edit;
    // The codec tables are brought up to date before the snapshot, so "before" holds what the
    // interleave will work with.
    app.SyncParameters(true);
    KovaTables before;
    KovaGetTables(&before);
    PackGoOutcome nested = PackGoOutcome::NotStarted;
    KovaTables during;
    DuringTheJob([&] {
        // The edit is made in the middle of the interleave, just before the nested pack syncs its
        // settings. If that sync reached the codec, the rest of the video would be coded with
        // other tables.
        app.m_q_edit.fill(9); // edited in the Q Matrix window meanwhile
        nested = view->OnGo();
        KovaGetTables(&during);
    });
    inter->OnGo();
    QCOMPARE(nested, PackGoOutcome::Done);
    QCOMPARE(Boxes(), std::vector<std::string>{});
    QVERIFY(std::ranges::equal(during.lumaQ, before.lumaQ));
    // Termination 0 adds no null sectors, so the size is just the sound's sectors times 8 channels
    // times 2048 bytes: 10 sectors would give 163840.
    QCOMPARE(ReadFileBytes(Path("out.str")).size(),
             ReadFileBytes(Path("d.xa")).size() / 2336 * 8 * 2048);
    // The interleave went on without its progress display, and wrote its stream whole.
    QVERIFY(ReadFileBytes(Path("av.str")) == ReadFileBytes(Path("ref.str")));
    QVERIFY(app.m_engine.m_interleave_free && !app.m_engine.m_gauge);
    // The next job takes the new matrices.
    app.SyncParameters(true);
    KovaTables after;
    KovaGetTables(&after);
    QCOMPARE(int{after.lumaQ[0]}, 9);
    app.m_q_edit = edited;
    app.SyncParameters(true);
}

void PackWindowTest::fileTypeDialogKeepsTheTypeOnCancel() {
    CPackView* view = Open();
    // The value -1 stands for no type checked. It is set again at each opening, so the result of
    // the first dialog cannot pass for that of the second.
    int checkedAtOpen = -1;
    auto open = [&](bool ok, int choose) {
        // The two arguments are captured by value, checkedAtOpen by reference. The handler is
        // queued before OnFileType() opens the dialog that consumes it.
        desktop->Modal().handlers.push_back([&, ok, choose](QDialog& dialog) {
            auto& types = static_cast<CFileTypeDlg&>(dialog);
            checkedAtOpen = -1;
            for (std::size_t k = 0; k < types.m_types.size(); ++k)
                if (types.m_types[k]->isChecked())
                    checkedAtOpen = static_cast<int>(k);
            // The choice is clicked before Cancel as well, so that cancelling has a changed
            // selection to discard.
            types.m_types[static_cast<std::size_t>(choose)]->click();
            ok ? types.OnOK() : types.OnCancel();
            return types.result();
        });
        view->OnFileType(4);
    };
    open(true, 2);
    QCOMPARE(desktop->Modal().titles.back(), std::string("File Type"));
    QCOMPARE(checkedAtOpen, 0);
    QCOMPARE(view->FieldsShown().m_rows[4].m_file_type, 2);
    // The second dialog must open on type 2, accepted by the first. Type 1 is then clicked and
    // cancelled, and the row keeps 2.
    open(false, 1);
    QCOMPARE(checkedAtOpen, 2);
    QCOMPARE(view->FieldsShown().m_rows[4].m_file_type, 2);
    // An unknown type opens as "Subheader file".
    CFileTypeDlg unknown(7);
    QCOMPARE(unknown.FileType(), 0);
}

void PackWindowTest::olderBuildRowsCarrySubHeaderChecks() {
    // The build is set before the window opens, because it decides which controls the rows are
    // made with.
    SetCurrentBuild(kVantrelBuild);
    QVERIFY(desktop->MakeMedia());
    // In this build's script each input takes TRUE or FALSE for its sub header where Pack4ch takes
    // a type number. The second input, "FALSE, 0, 0", matches a row left at its defaults, so row 1
    // below only needs its name.
    QCOMPARE(RunScript(QString::fromStdString(desktop->Dir()), TOVIX_EXE_vantrel,
                       "Pack2ch(ref.str, FALSE, d.xa, TRUE, 2, 2, a.str, FALSE, 0, 0);\n"),
             0);
    CPackView* view = Open();
    for (std::size_t i = 0; i < kMaxPackChannels; ++i) {
        QVERIFY(!view->m_rows[i].fileType);
        QVERIFY(view->m_rows[i].subHeader);
        QCOMPARE(view->m_rows[i].subHeader->isEnabled(), i < 8);
    }
    // Without any label the loop below would pass its "File Type" check without testing anything.
    QVERIFY(!view->findChildren<QLabel*>().empty());
    bool subHeaderHeading = false;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        subHeaderHeading |= label->text() == QStringLiteral("Sub Header");
        QVERIFY(label->text() != QStringLiteral("File Type"));
    }
    QVERIFY(subHeaderHeading);

    Choose(view->m_total_combo, "2");
    Type(view->m_rows[0].name, Path("d.xa"));
    view->m_rows[0].subHeader->click();
    view->m_rows[0].termination[2]->click();
    view->m_rows[0].length->setText(QStringLiteral("2"));
    Type(view->m_rows[1].name, Path("a.str"));
    Type(view->m_output_edit, Path("win.str"));
    QCOMPARE(view->OnGo(), PackGoOutcome::Done);
    // The check box is stored in the field that holds the file type in the other build: checked
    // reads as 1. What the number means therefore depends on the current build.
    QCOMPARE(view->FieldsShown().m_rows[0].m_file_type, 1);
    const Bytes reference = ReadFileBytes(Path("ref.str"));
    QVERIFY(!reference.empty());
    QVERIFY(ReadFileBytes(Path("win.str")) == reference);
}

void PackWindowTest::rendersOffscreen() {
    // When the variable is not set the directory is empty and no picture is saved, but the layout
    // checks still run.
    const QByteArray dir = qgetenv("TOVIX_SHOT_DIR");
    // The builds are taken by address so that the picture's name can tell them apart by comparing
    // pointers.
    for (const BuildVariant* build : {&kTovixBuild, &kVantrelBuild}) {
        SetCurrentBuild(*build);
        CPackView* view = Open();
        Choose(view->m_total_combo, "4");
        Type(view->m_rows[0].name, "movie.str");
        Type(view->m_rows[1].name, "speech.xa");
        Type(view->m_rows[2].name, "menu.str");
        // Terminations 1 and 2 bring the length fields into view, so the picture and the layout
        // check include them.
        view->m_rows[1].termination[1]->click();
        view->m_rows[2].termination[2]->click();
        Type(view->m_output_edit, "disc.str");
        view->m_sub_header_check->click();
        Choose(view->m_total_combo, "4"); // a refresh: typed names count now
        QVERIFY(view->m_go_button->isEnabled());
        CChildFrame* frame = theApp().Frame(WindowSlot::MultiChannel);
        const QPixmap shot = frame->grab();
        QVERIFY(shot.width() >= view->width() && shot.height() >= view->height());
        // Only direct children are checked, because a widget's geometry is given in its parent's
        // coordinates and could not be compared with the view's rectangle at a deeper level.
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY(view->rect().contains(child->geometry()));
        if (!dir.isEmpty())
            QVERIFY(shot.save(QString::fromUtf8(dir) + "/multi-channel-window" +
                              (build == &kTovixBuild ? "" : "-vantrel") + ".png"));
        // The window must really close here, as the next turn opens it again with the rows of the
        // other build.
        QVERIFY(frame->close());
        TestDesktop::Settle();
    }
}

// The macro supplies main(). As the test class is defined in a source file and not in a header,
// its moc output has to be included after it.
QTEST_MAIN(PackWindowTest)
#include "pack_window_test.moc"

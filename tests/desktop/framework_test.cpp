// The framework pieces that hold no window of their own: file filters, the
// template table's extension choice, the recent-file list, Go depths, data
// exchange, combos, dialog units, and the paces at which a job's steps reach the
// screen and the event queue.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "desktop/framework/combo.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/dialog_units.h"
#include "desktop/framework/doc_template.h"
#include "desktop/framework/event_pace.h"
#include "desktop/framework/file_filter.h"
#include "desktop/framework/file_replace.h"
#include "desktop/framework/go_under_way.h"
#include "desktop/framework/job_caption.h"
#include "desktop/framework/qt_ui_services.h"
#include "desktop/framework/recent_file_list.h"
#include "desktop_test_support.h"
#include "older/vantrel_build.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"

namespace {

// Records the boxes of the data exchange.
struct BoxRecorder : UiServices {
    // Installs itself for its own lifetime, so a test that declares it first has every refusal of
    // its exchanges land in boxes. The destructor sets null and does not bring back an earlier
    // service.
    BoxRecorder() { SetUiServices(this); }
    ~BoxRecorder() override { SetUiServices(nullptr); }
    // Answers at once with IDOK, so no window opens and the test never waits. Caption and text are
    // joined as "Vantrel: Please enter an integer.", which lets one comparison check both.
    int MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                   unsigned) override {
        boxes.push_back(std::string(caption) + ": " + std::string(text));
        return IDOK;
    }
    std::vector<std::string> boxes;
};

// Reads in binary, so NULs and "\r\n" come back unchanged. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// fills the table for the slot with the same name before the suffix, which then runs once for each
// row.
class FrameworkTest : public QObject {
    Q_OBJECT
private slots:
    void fileFiltersBecomeQtFilters();
    void documentStringsGiveTheFieldsUsed();
    void extensionChoosesTheTemplate_data();
    void extensionChoosesTheTemplate();
    void recentFileListKeepsFourNewestFirst();
    void recentFileListReadsOnlyItsSection();
    void openDialogTakesANameThatDoesNotExistYet();
    void goDepthCountsNestedRuns();
    void paceLetsOneCallThroughEachInterval();
    void pumpDispatchesAtThePace();
    void captionShowsTheNewestTextAtThePace();
    void integerExchangeChecksTypeAndRange();
    void firstFailureStopsTheExchange();
    void doubleExchangeAndRange();
    void radioCheckAndComboExchange();
    void showingEmitsNoSignal();
    void combosSortRefillAndSelectByPrefix();
    void dialogUnitsFollowTheFont();
    void savesReplaceTheFileWhole();
    void copiesAndLinksReplace();
    void failedWriteKeepsTheOldFile();
};

void FrameworkTest::fileFiltersBecomeQtFilters() {
    // The input is a list of name|pattern pairs. In the result the pattern field replaces whatever
    // list the name has in parentheses, ";" becomes a space, and "*.*" becomes "*", which in Qt
    // also matches names without a dot.
    QCOMPARE(QtFileFilter("All (*.str;*.avi)|*.str;*.avi|Zentra str (*.str)|*.str|Any (*.*)|*.*||"),
             std::string("All (*.str *.avi);;Zentra str (*.str);;Any (*)"));
    QCOMPARE(QtFileFilter("log file (*.log)|*.log||"), std::string("log file (*.log)"));
    // A name without its own pattern list, and no closing "||".
    QCOMPARE(QtFileFilter("Video data (*avi)|*.avi"), std::string("Video data (*.avi)"));
    QCOMPARE(QtFileFilter(""), std::string());
}

void FrameworkTest::documentStringsGiveTheFieldsUsed() {
    // The fields are separated by line feeds and found by position. The leading "\n" makes field 0
    // empty, so docName is field 1, fileNewName 2, filterName 3 and filterExt 4.
    const DocumentStrings s = ParseDocumentStrings(
        "\nScript\nScript\nScript (*.scr)\n.scr\nVantrel.Script\nVantr Script");
    QCOMPARE(s.docName, std::string("Script"));
    QCOMPARE(s.fileNewName, std::string("Script"));
    QCOMPARE(s.filterName, std::string("Script (*.scr)"));
    QCOMPARE(s.filterExt, std::string(".scr"));
    // An empty field must keep its place. If empty fields were skipped, "Vantrel.Document" would
    // move up into fileNewName.
    QVERIFY(ParseDocumentStrings("\nMovie\n\n\n\nVantrel.Document\nVantr Document")
                .fileNewName.empty());
}

void FrameworkTest::extensionChoosesTheTemplate_data() {
    // The column names and types must match the QFETCH lines of the test that reads them.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("row");
    // The lists hold small letters only, so this row needs a comparison that ignores case.
    QTest::newRow("upper case") << "CLIP.AVI" << 0;
    QTest::newRow("last of the list") << "/data/frame0000.bs" << 0;
    QTest::newRow("sound") << "voice.xa" << 1;
    QTest::newRow("script") << "job.scr" << 2;
    // From here on the expected row is 2 because that is the fallback passed to ChooseTemplate,
    // not because "scr" matched.
    QTest::newRow("unknown") << "notes.txt" << 2;
    QTest::newRow("no extension") << "README" << 2;
    QTest::newRow("dot in a folder") << "old.dir/file" << 2;
    QTest::newRow("dot in a Windows folder") << "old.dir\\file" << 2;
    // The extension here is empty, and so is the list of the template in row 3. The row expects 2,
    // so an empty extension must not count as a match for an empty list.
    QTest::newRow("ends in a dot") << "clip." << 2;
}

void FrameworkTest::extensionChoosesTheTemplate() {
    QFETCH(QString, path);
    QFETCH(int, row);
    // The choice depends on the extension lists alone, so each template gets a callable that makes
    // nothing.
    const auto none = [] { return nullptr; };
    CDocTemplate video(MenuKind::Child, "", "avi rgb yuv tim str bs", none);
    CDocTemplate sound(MenuKind::Sound, "", "wav pcm xa", none);
    CDocTemplate script(MenuKind::Script, "", "scr", none);
    CDocTemplate conversion(MenuKind::Child, "", "", none);
    const std::array<const CDocTemplate*, 4> table{&video, &sound, &script, &conversion};
    QCOMPARE(ChooseTemplate(table, path.toStdString(), 2), static_cast<std::size_t>(row));
    // The extension is everything after the last dot, without regard to folder separators. For
    // "old.dir/file" that is "dir/file", which is in no list, so the path ends at the fallback.
    QCOMPARE(ExtensionForTemplate("old.dir/file"), std::string("dir/file"));
}

void FrameworkTest::recentFileListKeepsFourNewestFirst() {
    QTemporaryDir dir;
    // Neither cfg nor cfg/tovix exists yet, so WriteList below has to create the folders as well
    // as the file.
    const std::string ini = dir.filePath("cfg/tovix/tovix.ini").toStdString();
    CRecentFileList list(ini, 4);
    list.ReadList(); // no file yet
    QVERIFY(list.Entries().empty());
    for (const char* path : {"/a.avi", "/b.wav", "/c.scr", "/d.str", "/e.bs"})
        list.Add(path);
    // After the five additions the list is e, d, c, b, as "/a.avi" fell off the end. This call
    // makes it c, e, d, b, and "/C.scr" then goes in front and pushes out "/b.wav".
    list.Add("/c.scr"); // an entry opened again moves up
    list.Add("/C.scr"); // another letter case is another file
    QCOMPARE(list.Entries(), (std::vector<std::string>{"/C.scr", "/c.scr", "/e.bs", "/d.str"}));
    QVERIFY(list.WriteList());
    // The exact bytes matter: the newest entry is File1, and lines end in a plain line feed.
    QCOMPARE(ReadFile(ini), std::string("[Recent File List]\nFile1=/C.scr\nFile2=/c.scr\n"
                                        "File3=/e.bs\nFile4=/d.str\n"));
    CRecentFileList again(ini, 4);
    again.ReadList();
    QCOMPARE(again.Entries(), list.Entries());
    // The index counts from 0, so this drops the newest entry and the next one moves to the front.
    again.Remove(0);
    QCOMPARE(again.Entries().front(), std::string("/c.scr"));
}

void FrameworkTest::recentFileListReadsOnlyItsSection() {
    QTemporaryDir dir;
    const std::string ini = dir.filePath("tovix.ini").toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ReadList opens it. The text mixes both line ends, puts spaces around one "=", lists File2
    // before File1, and has a number beyond the limit of four; entries are ordered by number, not
    // by line.
    std::ofstream(ini) << "[Other]\nFile1=/not/mine\n[Recent File List]\r\nFile2 = /two.avi\r\n"
                          "File1=/one.avi\nFile9=/beyond\n";
    CRecentFileList list(ini, 4);
    list.ReadList();
    QCOMPARE(list.Entries(), (std::vector<std::string>{"/one.avi", "/two.avi"}));
    QVERIFY(DefaultIniFile().string().ends_with("/tovix/tovix.ini"));
    // The current build is global and decides the default path, so it is set back below for the
    // tests that follow.
    SetCurrentBuild(kVantrelBuild);
    QVERIFY(DefaultIniFile().string().ends_with("/vantrel/vantrel.ini"));
    SetCurrentBuild(kTovixBuild);
}

void FrameworkTest::openDialogTakesANameThatDoesNotExistYet() {
    QTemporaryDir dir;
    const std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(nullptr, "Any (*.*)|*.*||");
    // The test drives Qt's own dialog widget; a native one would be out of its reach.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(dir.path());
    dialog->selectFile(QStringLiteral("new.xa"));
    // QFileDialog declares accept() protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog.get(), "accept"); // as its Open button does
    // In a mode that asks for an existing file, accept would complain about "new.xa" and leave the
    // dialog open, and the result would not be Accepted.
    QCOMPARE(dialog->result(), static_cast<int>(QDialog::Accepted));
    QCOMPARE(dialog->selectedFiles(), QStringList{dir.filePath("new.xa")});
}

void FrameworkTest::goDepthCountsNestedRuns() {
    GoDepth conversion, script;
    int returned = 0;
    // The callback is shared by all scopes and runs when the last of them ends. It holds a
    // reference to a local variable, so it has to be cleared before this function returns.
    GoScope::OnAllReturned([&] { ++returned; });
    {
        GoScope outer(conversion);
        {
            GoScope inner(conversion); // Go pressed again inside the job's pumping
            GoScope other(script);
            // Each GoDepth counts its own scopes, here two for conversion and one for script,
            // while Running() is the total over all of them: 2 + 1 = 3.
            QCOMPARE(conversion.Depth(), 2);
            QCOMPARE(GoScope::Running(), 3);
        }
        // The inner Go has returned; the outer one still holds the window.
        QVERIFY(conversion.UnderWay());
        QVERIFY(!script.UnderWay());
        // Two of the three scopes have ended, but the total is still 1, so the callback has not
        // run.
        QCOMPARE(returned, 0);
    }
    QVERIFY(!conversion.UnderWay());
    QCOMPARE(GoScope::Running(), 0);
    QCOMPARE(returned, 1);
    GoScope::OnAllReturned(nullptr);
}

void FrameworkTest::integerExchangeChecksTypeAndRange() {
    BoxRecorder ui;
    QWidget form;
    auto* edit = new QLineEdit(&form);
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    };
    // An int field with the range 0..65535, as a length that is narrowed later.
    const Case ranged[] = {
        {" 65535 ", true, nullptr},
        {"+7", true, nullptr},
        {"65536", false, "Vantrel: Please enter an integer between 0 and 65535."},
        {"-1", false, "Vantrel: Please enter an integer between 0 and 65535."},
        {"99999999999999999999", false, "Vantrel: Please enter an integer."},
        {"12a", false, "Vantrel: Please enter an integer."},
        {"", false, "Vantrel: Please enter an integer."},
    };
    for (const Case& c : ranged) {
        ui.boxes.clear();
        // A fresh 42 for each case shows whether a refused text has touched the variable.
        int value = 42;
        edit->setText(QString::fromLatin1(c.text));
        // True moves the controls' contents into the variables; false, used further down, shows
        // the variables in the controls.
        CDataExchange dx(&form, true);
        dx.Int(edit, value, 0, 65535);
        // There are two kinds of refusal. "65536" is a valid int outside the range and gets the
        // message with the limits; the 20-digit number does not fit an int at all and gets the
        // same message as "12a". Spaces around the number and a leading "+" are accepted.
        QCOMPARE(dx.Failed(), !c.ok);
        if (c.ok) {
            QVERIFY(ui.boxes.empty());
        } else {
            QCOMPARE(value, 42); // the field keeps its value
            QCOMPARE(ui.boxes, std::vector<std::string>{c.message});
        }
    }
    // Without a range the field's own type bounds the value.
    std::uint16_t narrow = 1;
    edit->setText(QStringLiteral("70000"));
    CDataExchange dx16(&form, true);
    // 70000 is above 65535, the largest 16-bit value. It must be refused rather than cut down,
    // which would store 70000 - 65536 = 4464.
    dx16.Int(edit, narrow);
    QVERIFY(dx16.Failed());
    QCOMPARE(narrow, std::uint16_t{1});
    std::uint32_t frame = 0;
    edit->setText(QStringLiteral("-3"));
    ui.boxes.clear();
    CDataExchange dxu(&form, true);
    // An unsigned field has a message of its own for a negative number; stored unchecked, -3 would
    // become 4294967293.
    dxu.Int(edit, frame);
    QCOMPARE(ui.boxes, std::vector<std::string>{"Vantrel: Please enter a positive integer."});
    edit->setText(QStringLiteral("4294967295"));
    CDataExchange dxmax(&form, true);
    // This is the largest 32-bit unsigned value, which a conversion through a signed 32-bit int
    // would lose.
    dxmax.Int(edit, frame);
    QCOMPARE(frame, 4294967295u);
    // Showing writes the number back.
    CDataExchange show(&form, false);
    frame = 17;
    show.Int(edit, frame);
    QCOMPARE(edit->text(), QStringLiteral("17"));
}

void FrameworkTest::firstFailureStopsTheExchange() {
    BoxRecorder ui;
    QWidget form;
    auto* first = new QLineEdit(QStringLiteral("new"), &form);
    auto* bad = new QLineEdit(QStringLiteral("x"), &form);
    auto* later = new QLineEdit(QStringLiteral("5"), &form);
    form.show();
    std::string text = "old";
    int number = 1, after = 2;
    // One exchange object carries the failure from call to call. Once a field is refused, the
    // later calls do nothing, so the user sees one box; values already taken over are not rolled
    // back.
    CDataExchange dx(&form, true);
    dx.Text(first, text);
    dx.Int(bad, number);
    dx.Int(later, after);
    QVERIFY(dx.Failed());
    QCOMPARE(text, std::string("new")); // exchanged before the refused one
    QCOMPARE(number, 1);
    QCOMPARE(after, 2); // not reached
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    // The refused field gets the focus with its text selected, so the next thing typed replaces
    // it.
    QCOMPARE(form.focusWidget(), bad);
    QCOMPARE(bad->selectedText(), QStringLiteral("x"));
}

void FrameworkTest::doubleExchangeAndRange() {
    BoxRecorder ui;
    QWidget form;
    auto* edit = new QLineEdit(&form);
    double fps = 15.0;
    CDataExchange show(&form, false);
    show.Double(edit, fps, 0.0, 60.0);
    // A whole number is shown without a decimal point or trailing zeros.
    QCOMPARE(edit->text(), QStringLiteral("15"));
    // The first two texts are numbers outside 0 to 60, the others do not count as numbers. "inf"
    // belongs to the second kind and gets the type message, not the one about the range.
    const std::pair<const char*, const char*> refused[] = {
        {"61", "Vantrel: Please enter a number between 0 and 60."},
        {"-0.5", "Vantrel: Please enter a number between 0 and 60."},
        {"fast", "Vantrel: Please enter a number."},
        {"1,5", "Vantrel: Please enter a number."}, // the C locale reads numbers
        {"inf", "Vantrel: Please enter a number."},
    };
    for (const auto& [text, message] : refused) {
        ui.boxes.clear();
        edit->setText(QString::fromLatin1(text));
        CDataExchange dx(&form, true);
        dx.Double(edit, fps, 0.0, 60.0);
        QCOMPARE(ui.boxes, std::vector<std::string>{message});
        QCOMPARE(fps, 15.0);
    }
    edit->setText(QStringLiteral(" 16.7 "));
    CDataExchange dx(&form, true);
    dx.Double(edit, fps, 0.0, 60.0);
    QCOMPARE(fps, 16.7);
    // The text is the short form that was typed, not the 16.699999999999999 that 17 digits would
    // give.
    QCOMPARE(FormatFormDouble(16.7), std::string("16.7"));
}

void FrameworkTest::radioCheckAndComboExchange() {
    QWidget form;
    auto* stereo = new QRadioButton(QStringLiteral("Stereo"), &form);
    auto* mono = new QRadioButton(QStringLiteral("Mono"), &form);
    auto* group = new QButtonGroup(&form);
    group->addButton(stereo);
    group->addButton(mono);
    // The position in this array is the value exchanged: stereo is 0 and mono is 1, whatever ids
    // the button group uses.
    const std::array<QAbstractButton*, 2> radios{stereo, mono};
    auto* check = new QCheckBox(&form);
    auto* list = new QComboBox(&form);
    ComboRefill(list, std::array<const char*, 3>{"str (KOVA)", "bs", "avi (Uncompressed)"});

    int mode = 1, flag = 1, index = 0;
    std::string format = "str";
    CDataExchange show(&form, false);
    show.Radio(radios, mode);
    show.Check(check, flag);
    // The variable holds only the beginning of an entry: "str" selects "str (KOVA)".
    show.ComboText(list, format);
    QVERIFY(mono->isChecked() && !stereo->isChecked());
    QVERIFY(check->isChecked());
    QCOMPARE(list->currentText(), QStringLiteral("str (KOVA)"));

    // No button checked, and a text that begins no entry: the selection stays.
    mode = -1;
    format = "xa";
    CDataExchange again(&form, false);
    // -1 must leave both buttons unchecked. In an exclusive group Qt ignores setChecked(false) on
    // the checked button, so plain unchecking would leave mono on.
    again.Radio(radios, mode);
    again.ComboText(list, format);
    QVERIFY(!mono->isChecked() && !stereo->isChecked());
    QCOMPARE(list->currentText(), QStringLiteral("str (KOVA)"));
    QCOMPARE(format, std::string("xa"));

    stereo->setChecked(true);
    check->setChecked(false);
    ComboSelectIndex(list, -1);
    CDataExchange save(&form, true);
    save.Radio(radios, mode);
    save.Check(check, flag);
    // Saving takes the whole text of the selected entry. With no selection it stores an empty
    // string, replacing the "xa" that showing had left alone.
    save.ComboText(list, format);
    save.ComboIndex(list, index);
    QCOMPARE(mode, 0);
    QCOMPARE(flag, 0);
    QCOMPARE(format, std::string()); // nothing selected
    QCOMPARE(index, -1);
}

void FrameworkTest::showingEmitsNoSignal() {
    QWidget form;
    auto* edit = new QLineEdit(QStringLiteral("same"), &form);
    auto* combo = new QComboBox(&form);
    ComboRefill(combo, std::array<const char*, 2>{"a", "b"});
    // Setting the text again would move the cursor to the end, position 4, so finding it still at
    // 2 proves that the edit was not touched.
    edit->setCursorPosition(2);
    // The spies are made after the controls are filled, so they count only what the exchanges
    // cause.
    QSignalSpy edited(edit, &QLineEdit::textChanged);
    QSignalSpy chosen(combo, &QComboBox::currentIndexChanged);
    std::string same = "same", other = "b";
    CDataExchange show(&form, false);
    show.Text(edit, same);
    show.ComboText(combo, other);
    QCOMPARE(edit->cursorPosition(), 2); // an unchanged text is left alone
    same = "changed";
    CDataExchange again(&form, false);
    again.Text(edit, same);
    QCOMPARE(edit->text(), QStringLiteral("changed"));
    QCOMPARE(combo->currentText(), QStringLiteral("b"));
    // The edit's text did change and the combo went from no selection to entry 1, yet no signal
    // came out. Slots connected to these signals therefore do not mistake showing for input by the
    // user.
    QCOMPARE(edited.count(), 0);
    QCOMPARE(chosen.count(), 0);
}

void FrameworkTest::combosSortRefillAndSelectByPrefix() {
    QComboBox combo;
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    const std::vector<std::string> formats{"str (KOVA)", "bs", "rgb", "Avi (Uncompressed)"};
    // The return value is the number of entries. They are sorted on the way in, whatever their
    // order in the list.
    QCOMPARE(ComboRefill(&combo, formats), 4);
    QCOMPARE(combo.currentIndex(), -1); // no selection after a refill
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown << combo.itemText(i);
    QCOMPARE(shown, (QStringList{"Avi (Uncompressed)", "bs", "rgb", "str (KOVA)"}));
    // The new entry goes between "bs" at 1 and "rgb" at 2, and its index is returned.
    QCOMPARE(ComboAddSorted(&combo, "pcm (16bit)"), 2);
    // The prefix is compared without regard to case. When nothing matches, as with "xa" below, the
    // result is false and the selection stays.
    QVERIFY(ComboSelectPrefix(&combo, "STR"));
    QCOMPARE(ComboSelectedText(&combo), std::string("str (KOVA)"));
    QVERIFY(!ComboSelectPrefix(&combo, "xa"));
    QCOMPARE(ComboSelectedText(&combo), std::string("str (KOVA)"));
    QVERIFY(ComboSelectPrefix(&combo, "")); // every entry begins with ""
    QCOMPARE(combo.currentIndex(), 0);
    // Refilling, adding and selecting all happened without a signal, although the current index
    // did change.
    QCOMPARE(changed.count(), 0);
}

void FrameworkTest::dialogUnitsFollowTheFont() {
    QFont small = FormFont("Arial");
    // Sizes in pixels keep the comparison independent of the screen's resolution.
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogUnits a(small), b(large);
    QVERIFY(a.BaseX() > 0 && a.BaseY() > 0);
    QVERIFY(b.BaseX() > a.BaseX() && b.BaseY() > a.BaseY());
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, so 4 and 8 units give the bases themselves.
    QCOMPARE(a.X(4), a.BaseX());
    QCOMPARE(a.Y(8), a.BaseY());
    // Position and size are converted alike: a width of 8 units is 8 / 4 = 2 base widths, and a
    // height of 16 is 16 / 8 = 2 base heights.
    QCOMPARE(a.Rect(4, 8, 8, 16), QRect(a.BaseX(), a.BaseY(), 2 * a.BaseX(), 2 * a.BaseY()));
    QCOMPARE(a.X(0), 0);
    // The font itself may not be installed, so either the request or the font Qt finds for it may
    // be the one marked as fixed pitch.
    QVERIFY(FormFont("Courier New").fixedPitch() ||
            QFontInfo(FormFont("Courier New")).fixedPitch());
}

void FrameworkTest::savesReplaceTheFileWhole() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("job.scr").toStdString();
    // The length is given because the text contains a NUL, where a plain literal would stop: 39
    // characters up to the line feed, the NUL, and 4 for "tail" make 44.
    const std::string bytes("Wav2xa(a.wav, a.xa, 37.8KHz, Stereo);\r\n\0tail", 44);
    QVERIFY(WriteFileReplacing(path, bytes));
    QCOMPARE(ReadFile(path), bytes); // a NUL and the line ends as they were
    using std::filesystem::perms;
    // The file is narrowed to its owner first; the next save must carry these permissions over to
    // the new contents.
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write);
    QVERIFY(WriteFileReplacing(path, "short"));
    QCOMPARE(ReadFile(path), std::string("short"));
    QVERIFY(std::filesystem::status(path).permissions() ==
            (perms::owner_read | perms::owner_write));
    // A target that cannot be replaced (a directory) fails, and leaves nothing behind.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(!WriteFileReplacing(dir.filePath("folder").toStdString(), "x"));
    QVERIFY(!WriteFileReplacing(dir.filePath("missing/job.scr").toStdString(), "x"));
    // Hidden entries are listed too, so that a leftover temporary file would show up whatever its
    // name. The list also shows that the folder "missing" was not created.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "job.scr"}));
    QCOMPARE(ReadFile(path), std::string("short"));
}

void FrameworkTest::copiesAndLinksReplace() {
    QTemporaryDir dir;
    const std::string source = dir.filePath("big.scr").toStdString();
    std::string big(200000, 'z');
    // A copy that treated the contents as a C string would end at this byte.
    big[777] = '\0';
    QVERIFY(WriteFileReplacing(source, big));
    const std::string copy = dir.filePath("copy.scr").toStdString();
    QVERIFY(CopyFileReplacing(copy, source));
    QCOMPARE(ReadFile(copy), big);
    // Emptying the target before reading the source would destroy the file here, as both are the
    // same.
    QVERIFY(CopyFileReplacing(source, source)); // onto itself: unchanged
    QCOMPARE(ReadFile(source), big);
    // The source is missing, so the call fails, and the earlier copy must survive it.
    QVERIFY(!CopyFileReplacing(copy, dir.filePath("gone.scr").toStdString()));
    QCOMPARE(ReadFile(copy), big);
    // Through a symbolic link the link's file is replaced and the link stays.
    const std::string link = dir.filePath("link.scr").toStdString();
    std::filesystem::create_symlink(copy, link);
    // Putting a new file in place of the path itself would turn the link into an ordinary file and
    // leave copy.scr with its old contents.
    QVERIFY(WriteFileReplacing(link, "new"));
    QVERIFY(std::filesystem::is_symlink(link));
    QCOMPARE(ReadFile(copy), std::string("new"));
}

// A write that fails half way (here: past the file size limit) leaves the old
// file whole and no temporary file behind.
void FrameworkTest::failedWriteKeepsTheOldFile() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("keep.scr").toStdString();
    QVERIFY(WriteFileReplacing(path, "old text"));
    bool written;
    int error;
    {
        // The limit lasts only for this block, so the checks and any test output come after it is
        // lifted. The results are kept in variables declared outside.
        const FileSizeLimit limit(64);
        written = WriteFileReplacing(path, std::string(4096, 'n'));
        // Read straight after the call, before the end of the limit can change errno. The save has
        // to report the cause of the failed write, not an error from its own clean-up.
        error = errno;
    }
    QVERIFY(!written);
    QCOMPARE(error, EFBIG);
    QCOMPARE(ReadFile(path), std::string("old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"keep.scr"});
}

void FrameworkTest::paceLetsOneCallThroughEachInterval() {
    using namespace std::chrono_literals;
    // The time is passed in, so the test needs no sleeping and the borders are exact.
    const EventPace::Clock::time_point t0{1h};
    EventPace pace;
    QVERIFY(pace.Due(15ms, t0)); // the first call
    QVERIFY(!pace.Due(15ms, t0 + 14ms));
    // Exactly one interval later is already due. This call becomes the new starting point, so 29
    // ms is only 14 ms after it and 31 ms is 16 ms after it.
    QVERIFY(pace.Due(15ms, t0 + 15ms));
    QVERIFY(!pace.Due(15ms, t0 + 29ms)); // counted from the last call let through
    QVERIFY(pace.Due(15ms, t0 + 31ms));
    // A zero interval lets every call through, even two at the same instant; StepByStepJobs relies
    // on this.
    QVERIFY(pace.Due(0ms, t0 + 31ms) && pace.Due(0ms, t0 + 31ms));
}

void FrameworkTest::pumpDispatchesAtThePace() {
    // These bounds hold for the normal interval. No StepByStepJobs may be alive here, as it would
    // set the interval to zero.
    QVERIFY(JobEventInterval() >= std::chrono::milliseconds(5));
    QVERIFY(JobEventInterval() <= std::chrono::milliseconds(20));
    QtUiServices ui(nullptr, {});
    int dispatched = 0;
    // A queued call runs only when events are dispatched, so the counter shows which calls of
    // PumpMessages really did so.
    auto post = [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { ++dispatched; }, Qt::QueuedConnection);
    };
    post();
    // The first pump of a new object is due at once.
    ui.PumpMessages();
    QCOMPARE(dispatched, 1);
    // The steps that follow at once leave the events waiting ...
    post();
    for (int step = 0; step < 100; ++step)
        ui.PumpMessages();
    QCOMPARE(dispatched, 1);
    // ... until the interval has passed.
    QTest::qSleep(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(JobEventInterval()).count() + 2));
    // The sleep above adds 2 ms because the cast to whole milliseconds rounds down.
    ui.PumpMessages();
    QCOMPARE(dispatched, 2);
}

void FrameworkTest::captionShowsTheNewestTextAtThePace() {
    QLabel label;
    CaptionControl caption(&label);
    caption.SetText("Video(0/9)");
    QCOMPARE(label.text(), QStringLiteral("Video(0/9)"));
    caption.SetText("Video(1/9)");
    // Both texts come within the interval of the first. The second replaces the one that waits, so
    // "Video(1/9)" is never shown.
    caption.SetText("Video(2/9)");
    QCOMPARE(label.text(), QStringLiteral("Video(0/9)"));
    // A text that waited shows when events are next dispatched.
    QCoreApplication::processEvents();
    QCOMPARE(label.text(), QStringLiteral("Video(2/9)"));
    // The job's end clears the line at once.
    caption.SetText("Video(3/9)");
    // An empty text does not wait for the pace. It must also drop the waiting "Video(3/9)", or the
    // events dispatched below would bring that text back after the job's end.
    caption.SetText("");
    QVERIFY(label.text().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(label.text().isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it
// has to be included after it.
QTEST_MAIN(FrameworkTest)
#include "framework_test.moc"

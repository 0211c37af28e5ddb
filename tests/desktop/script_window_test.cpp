// The Script window in the desktop: opening by size, the bottom row's layout,
// saving bytes, New Window, Go over the selection, refusals, the close rule while
// a run goes on, and a run whose outputs equal the command line's.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/gauge.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/script/script_doc.h"
#include "desktop/script/script_view.h"
#include "desktop/text_view/view_file.h"
#include "desktop_test_support.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// compares two files has to rule that out itself.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is flushed and closed on return, so the bytes are on disk before a window or a
// process opens the file.
void WriteAll(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// Raw 8 x 8 frames f0000.rgb to f0004.rgb in dir.
void WriteFrames(const QDir& dir) {
    // Each frame is 192 bytes of a single value, 7, 37, 67, 97 and 127 in turn, so the frames
    // differ from one another.
    for (int i = 0; i < 5; ++i)
        WriteAll(dir.filePath(QString("f000%1.rgb").arg(i)),
                 std::string(8 * 8 * 3, static_cast<char>(30 * i + 7)));
}

// The file names are relative, so what is read and written depends on the current directory of
// whoever runs the script.
const char* const kConvert = "Rgb2Avi(f0000.rgb, 8, 8, out.avi, 15fps);\n";

} // namespace

// All tests share one desktop, started once in initTestCase. A test writes a script file, opens it
// as a window, works its controls and looks at the message boxes collected in m_ui and at the
// files on disk. Clicks on Go return when the run is over, so results are checked straight after
// them.
class ScriptWindowTest : public QObject {
    Q_OBJECT

    QString m_home;
    // Owns the desktop. m_app and m_ui point into it and are valid only between initTestCase and
    // cleanupTestCase.
    std::unique_ptr<TestDesktop> m_test;
    CDesktopApp* m_app = nullptr;
    // Stands in for the user at modal dialogs: boxes collects the messages shown, handlers answer
    // dialogs, and fileAnswers holds the paths given to file dialogs.
    ScriptedDesktop* m_ui = nullptr;

    QString Path(const QString& name) const { return m_test->Dir().filePath(name); }

    // Gives the view in the document's last frame, or null if the document did not open, has no
    // frame or shows another kind of view. Callers check it before use.
    CScriptView* Open(const QString& path) {
        CDocument* doc = m_app->OpenDocumentFile(path.toStdString());
        if (!doc || doc->Frames().empty())
            return nullptr;
        return dynamic_cast<CScriptView*>(doc->Frames().back()->widget());
    }

    static CChildFrame* FrameOf(CScriptView* view) { return CChildFrame::FrameOf(view); }

    // A failed QVERIFY in here leaves only this helper, not the test that called it, though the
    // test is still marked as failed.
    void Close(CScriptView* view) {
        // Closing may delete the frame; the QPointer then turns null instead of dangling, and the
        // check below accepts a deleted frame as well as a hidden one.
        QPointer<CChildFrame> frame = FrameOf(view);
        // With the flag cleared there is no changed text to ask about, so the close is not held up
        // by a question.
        view->GetDocument()->SetModifiedFlag(false);
        frame->close();
        QVERIFY(frame.isNull() || !frame->isVisible());
        TestDesktop::Settle();
    }

    // Leaves the anchor at from and the cursor at to. textCursor() returns a copy, so the
    // selection shows only once it is set back.
    static void Select(QPlainTextEdit* edit, int from, int to) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

private slots:
    void initTestCase() {
        m_home = QDir::currentPath();
        m_test = std::make_unique<TestDesktop>();
        QVERIFY(m_test->Start());
        m_app = &m_test->Desktop();
        m_ui = &m_test->Modal();
        WriteFrames(QDir(m_test->Dir().path()));
    }

    void cleanupTestCase() {
        m_test.reset();
        QDir::setCurrent(m_home);
    }

    // Runs before each test. Several tests take a missing out.avi as proof that nothing ran, so
    // one left by an earlier test has to go, and logging is turned off again after logNameEmpty.
    void init() {
        m_ui->boxes.clear();
        m_ui->handlers.clear();
        m_ui->fileAnswers.clear();
        theApp().m_log_on = 0;
        QFile::remove("out.avi");
    }

    void sizeThreshold() {
        WriteAll(Path("limit.scr"), std::string(kScriptEditLimit, '#'));
        WriteAll(Path("over.scr"), std::string(kScriptEditLimit + 1, '#'));
        CScriptView* atLimit = Open(Path("limit.scr"));
        QVERIFY(atLimit && atLimit->Editor() && !atLimit->Viewer());
        QVERIFY(m_ui->boxes.empty());
        // characterCount() includes the paragraph separator that ends every QTextDocument, hence
        // the minus one.
        QCOMPARE(atLimit->Editor()->document()->characterCount() - 1,
                 static_cast<int>(kScriptEditLimit));
        QVERIFY(!atLimit->GetDocument()->IsModified());
        QVERIFY(!atLimit->Editor()->document()->isUndoAvailable()); // loading is no edit
        Close(atLimit);

        CScriptView* over = Open(Path("over.scr"));
        QVERIFY(over && over->Viewer() && !over->Editor());
        const std::string message =
            "\"" + over->Path() + "\" is too large.\nUse another editor to edit this script.";
        // Comparing the whole list also shows that the file of exactly kScriptEditLimit bytes
        // raised no message.
        QCOMPARE(m_ui->boxes, std::vector<std::string>{message});
        Close(over);
    }

    void newScriptIsEmpty() {
        m_app->OnFileNew();
        auto* view = dynamic_cast<CScriptView*>(m_app->MainFrame()->ActiveFrame()->widget());
        QVERIFY(view && view->Editor());
        QVERIFY(view->Path().empty());
        QVERIFY(view->Editor()->toPlainText().isEmpty());
        QCOMPARE(FrameOf(view)->windowTitle().toStdString(), view->GetDocument()->GetTitle());
        Close(view);
    }

    // The editor fills the window above the bottom row, which keeps its distance
    // to the bottom edge when the window is resized.
    void bottomRowLayout() {
        WriteAll(Path("layout.scr"), kConvert);
        CScriptView* view = Open(Path("layout.scr"));
        QVERIFY(view);
        // The window gets its size through the event loop, so the geometries are read only after
        // the size has settled.
        QTRY_COMPARE(view->size(), CScriptView::kOpenSize);
        const QRect go = view->GoButton()->geometry();
        const QRect cancel = view->CancelButton()->geometry();
        const QRect status = view->StatusText()->geometry();
        const QRect gauge = view->GaugeControl()->geometry();
        const QRect editor = view->Editor()->geometry();
        QCOMPARE(editor.topLeft(), QPoint(5, 5));
        // QRect::right() is the last column inside, so width - 6 leaves a margin of 5: in a view
        // 400 wide, the editor ends at column 394 and 395 to 399 stay free. The other offsets of 6
        // are gaps of 5 pixels for the same reason.
        QCOMPARE(editor.right(), view->width() - 6);
        QCOMPARE(editor.bottom(), go.top() - 6);
        QVERIFY(go.bottom() < view->height() && cancel.left() > go.right());
        QCOMPARE(gauge.top(), status.bottom() + 6);
        QCOMPARE(gauge.left(), status.left());
        QCOMPARE(gauge.width(), status.width());

        FrameOf(view)->resize(FrameOf(view)->size() + QSize(100, 60));
        QTRY_COMPARE(view->size(), CScriptView::kOpenSize + QSize(100, 60));
        // Go and Cancel move with the lower right corner.
        QCOMPARE(view->GoButton()->geometry(), go.translated(100, 60));
        QCOMPARE(view->CancelButton()->geometry(), cancel.translated(100, 60));
        // Status and gauge keep their left edge, move down by 60 and grow 100 wider, while the
        // editor below keeps its top left corner and takes up the whole growth.
        QCOMPARE(view->StatusText()->geometry(), status.adjusted(0, 60, 100, 60));
        QCOMPARE(view->GaugeControl()->geometry(), gauge.adjusted(0, 60, 100, 60));
        QCOMPARE(view->Editor()->geometry(), editor.adjusted(0, 0, 100, 60));
        Close(view);
    }

    // A NUL, a lone CR, broken UTF-8 and CR LF line ends survive a load and a save.
    void bytesSurviveSave() {
        using namespace std::string_literals;
        // The s suffix makes a std::string of the full literal; a plain const char* would end at
        // the NUL in the second line.
        const std::string bytes =
            "Rgb2Avi(a, 8, 8, b.avi, 15fps);\r\n# \0nul\r\n# lone\rcr \xFF\xC3(\r\n"s;
        WriteAll(Path("bytes.scr"), bytes);
        CScriptView* view = Open(Path("bytes.scr"));
        QVERIFY(view);
        QCOMPARE(view->Editor()->document()->blockCount(), 4); // three lines and the end
        QVERIFY(view->GetDocument()->DoFileSave());
        QCOMPARE(ReadAll(Path("bytes.scr")), bytes);

        QTextCursor cursor(view->Editor()->document());
        cursor.movePosition(QTextCursor::End);
        // Each LF of the file follows a CR, so the typed "\n" is saved as CR LF. The lone CR in
        // the third line does not change that.
        cursor.insertText("# typed\n");
        QVERIFY(view->GetDocument()->IsModified());
        QVERIFY(view->GetDocument()->DoFileSave());
        QCOMPARE(ReadAll(Path("bytes.scr")), bytes + "# typed\r\n");
        QVERIFY(!view->GetDocument()->IsModified());
        Close(view);
    }

    // The editor (in viewer mode the viewer) has the keyboard when its window opens
    // and when it is activated again: what is typed goes into the script, and
    // Space presses nothing.
    void theEditorHasTheKeyboard() {
        QWidget* main = m_app->MainFrame();
        // Keyboard focus exists only in an active window, so the focus checks below would fail
        // without this wait.
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        WriteAll(Path("keys.scr"), kConvert);
        CScriptView* view = Open(Path("keys.scr"));
        QVERIFY(view);
        QTRY_COMPARE(QApplication::focusWidget(), view->Editor());
        // If a button had the focus, Space would press it. Go would then write out.avi, and the
        // blank would be missing at the start of the text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!QFile::exists("out.avi"));
        QCOMPARE(view->Editor()->toPlainText(), " " + QString(kConvert));

        // A click on Cancel leaves the keyboard with the editor; so does a new
        // window on top, and this one activated again.
        view->CancelButton()->setEnabled(true);
        QTest::mouseClick(view->CancelButton(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), view->Editor());
        m_app->OnFileNew();
        auto* fresh = dynamic_cast<CScriptView*>(m_app->MainFrame()->ActiveFrame()->widget());
        QVERIFY(fresh);
        // The focus moves when the new window's activation is handled, so this is retried rather
        // than checked once.
        QTRY_COMPARE(QApplication::focusWidget(), fresh->Editor());
        FrameOf(view)->ActivateFrame();
        QTRY_COMPARE(QApplication::focusWidget(), view->Editor());
        Close(fresh);
        Close(view);

        WriteAll(Path("keys-big.scr"), std::string(kScriptEditLimit + 1, '#'));
        CScriptView* big = Open(Path("keys-big.scr"));
        QVERIFY(big && big->Viewer());
        QTRY_COMPARE(QApplication::focusWidget(), big->Viewer());
        Close(big);
        // Cancel was clicked above with no run to stop; the engine's flag is cleared so that later
        // tests do not begin with a cancel pending.
        theApp().m_engine.m_cancel = false;
    }

    // A script that begins with a byte-order mark (or with the bytes FF FE) is bytes
    // like any other: Go refuses it as `tovix -s` does, and a save after an edit
    // keeps every byte that was read.
    void byteOrderMarksAreBytes() {
        // The first mark is the UTF-8 byte-order mark, the second that of little-endian UTF-16. An
        // editor that decoded text by its mark would drop the first and read the rest as 16-bit
        // units after the second.
        const std::string marks[] = {"\xEF\xBB\xBF", "\xFF\xFE"};
        for (const std::string& mark : marks) {
            m_ui->boxes.clear();
            const std::string bytes = mark + kConvert;
            WriteAll(Path("mark.scr"), bytes);
            QProcess tovix;
            // The process runs in the test's own directory, so it finds the same frames and the
            // script by its bare name.
            tovix.setWorkingDirectory(m_test->Dir().path());
            tovix.start(TOVIX_EXE_tovix, {"-s", "mark.scr"});
            QVERIFY(tovix.waitForFinished(60000));
            QCOMPARE(tovix.exitCode(), 1);
            QVERIFY(tovix.readAllStandardError().contains("Line 1: syntax error"));
            QVERIFY(!QFile::exists("out.avi"));

            CScriptView* view = Open(Path("mark.scr"));
            QVERIFY(view);
            view->GoButton()->click();
            QVERIFY(!QFile::exists("out.avi"));
            QCOMPARE(m_ui->boxes.size(), std::size_t{1});
            QVERIFY2(m_ui->boxes[0].starts_with("Line 1: syntax error"), m_ui->boxes[0].c_str());

            // The added "#" makes the document changed and has no line end, so the saved file must
            // be the old bytes and exactly one more.
            view->Editor()->moveCursor(QTextCursor::End);
            view->Editor()->insertPlainText("#");
            QVERIFY(view->GetDocument()->DoFileSave());
            QCOMPARE(ReadAll(Path("mark.scr")), bytes + "#");
            Close(view);
        }
    }

    // A statement that would write the script's own file is refused, as on the
    // command line: the file, which the editor may hold changed, stays.
    void theScriptIsNoOutputOfItself() {
        const std::string text = "Rgb2Avi(f0000.rgb, 8, 8, self.scr, 15fps);\n";
        WriteAll(Path("self.scr"), text);
        CScriptView* view = Open(Path("self.scr"));
        QVERIFY(view);
        // The input frame exists, so the refusal can come only from the output name, which is the
        // script's own.
        view->GoButton()->click();
        QCOMPARE(m_ui->boxes.size(), std::size_t{1});
        QVERIFY2(m_ui->boxes[0].find("self.scr is the running script") != std::string::npos,
                 m_ui->boxes[0].c_str());
        QCOMPARE(ReadAll(Path("self.scr")), text);
        Close(view);
    }

    // What is typed into a second window on the script is saved too.
    void secondWindowIsSaved() {
        WriteAll(Path("two.scr"), "# one\n");
        CScriptView* first = Open(Path("two.scr"));
        QVERIFY(first);
        CScriptDoc* doc = first->GetDocument();
        // Opens a second view on the same document, not a second document, so both editors show
        // one text and share one modified flag.
        CChildFrame* second = doc->GetDocTemplate()->NewWindowOn(*doc);
        QVERIFY(second);
        auto* other = dynamic_cast<CScriptView*>(second->widget());
        QVERIFY(other && other->Editor());
        QCOMPARE(other->Editor()->toPlainText(), QString("# one\n"));
        other->Editor()->moveCursor(QTextCursor::End);
        other->Editor()->insertPlainText("# two\n");
        QVERIFY(doc->IsModified());
        QCOMPARE(first->Editor()->toPlainText(), QString("# one\n# two\n"));
        QVERIFY(doc->DoFileSave());
        QCOMPARE(ReadAll(Path("two.scr")), std::string("# one\n# two\n"));
        second->close();
        Close(first);
    }

    // The Edit menu reaches the editor from the main window.
    void editCommandsWorkTheEditor() {
        WriteAll(Path("edit.scr"), "# keep\n# cut\n");
        CScriptView* view = Open(Path("edit.scr"));
        QVERIFY(view);
        QTextDocument* doc = view->Editor()->document();
        const int from = doc->findBlockByNumber(1).position();
        Select(view->Editor(), from, from + 5);
        CMainFrame& main = *m_app->MainFrame();
        QVERIFY(main.Dispatch(command::kEditCut));
        QCOMPARE(view->Editor()->toPlainText(), QString("# keep\n\n"));
        QVERIFY(view->GetDocument()->IsModified());
        QVERIFY(main.Dispatch(command::kEditPaste));
        QVERIFY(main.Dispatch(command::kEditPaste));
        QCOMPARE(view->Editor()->toPlainText(), QString("# keep\n# cut# cut\n"));
        // Each paste is an undo step of its own, so only the second one is taken back.
        QVERIFY(main.Dispatch(command::kEditUndo));
        QCOMPARE(view->Editor()->toPlainText(), QString("# keep\n# cut\n"));
        Select(view->Editor(), 0, 6);
        QVERIFY(main.Dispatch(command::kEditCopy));
        view->Editor()->moveCursor(QTextCursor::End);
        QVERIFY(main.Dispatch(command::kEditPaste));
        QCOMPARE(view->Editor()->toPlainText(), QString("# keep\n# cut\n# keep"));
        Close(view);
    }

    void viewerModeHasNothingToSave() {
        // 2 + 8000 + 1 = 8003 bytes, over kScriptEditLimit, so the window opens with the viewer.
        const std::string big = "# " + std::string(8000, 'v') + "\n";
        WriteAll(Path("big.scr"), big);
        CScriptView* view = Open(Path("big.scr"));
        QVERIFY(view && view->Viewer());
        CScriptDoc* doc = view->GetDocument();
        QVERIFY(!doc->IsModified());
        // Starts non-empty to show that GetEditText clears the string when there is no editor to
        // read from.
        std::string text = "x";
        QVERIFY(!view->GetEditText(text));
        QVERIFY(text.empty());
        QVERIFY(doc->DoFileSave());
        QCOMPARE(ReadAll(Path("big.scr")), big);
        // Answers the file dialog that DoSave(true) opens. The copy must hold the whole file
        // although no editor has its text.
        m_ui->fileAnswers.push_back(Path("copy.scr").toStdString());
        QVERIFY(doc->DoSave(true));
        QCOMPARE(ReadAll(Path("copy.scr")), big);
        // The Edit commands are there and do nothing; printing is the editor's.
        for (const int id :
             {command::kEditUndo, command::kEditCut, command::kEditCopy, command::kEditPaste}) {
            CmdUI ui;
            // Starts as false, so the check below passes only if the view itself turns the command
            // on.
            ui.enabled = false;
            QVERIFY(view->OnUpdateCommand(id, ui));
            QVERIFY(ui.enabled);
            QVERIFY(view->OnCommand(id));
        }
        CmdUI print;
        QVERIFY(view->OnUpdateCommand(command::kFilePrint, print));
        QVERIFY(!print.enabled);
        // Closing never asks to save.
        QPointer<CChildFrame> frame = FrameOf(view);
        // Closing may open no dialog at all, so the count of modals is compared, not only the
        // messages.
        const int modals = m_ui->modalCount;
        frame->close();
        QCOMPARE(m_ui->modalCount, modals);
    }

    // In the viewer the statement's lines are highlighted, two lines shown above.
    void viewerHighlights() {
        std::string big;
        // Lines are numbered from 0, like the arguments of HighlightLines, and are added until the
        // text passes the edit limit.
        for (int i = 0; big.size() <= kScriptEditLimit; ++i)
            big += "# line " + std::to_string(i) + "\n";
        WriteAll(Path("viewed.scr"), big);
        CScriptView* view = Open(Path("viewed.scr"));
        QVERIFY(view && view->Viewer());
        view->HighlightLines(300, 301);
        QCOMPARE(view->Viewer()->HighlightFirst(), 300);
        QCOMPARE(view->Viewer()->HighlightLast(), 301);
        QCOMPARE(view->Viewer()->TopLine(), 298);
        view->HighlightLines(1, 1);
        QCOMPARE(view->Viewer()->TopLine(), 0);
        view->ClearHighlight();
        QCOMPARE(view->Viewer()->HighlightFirst(), -1);
        Close(view);
    }

    void failedSaveKeepsTheOldFile() {
        WriteAll(Path("keep.scr"), "# old\n");
        CScriptView* view = Open(Path("keep.scr"));
        QVERIFY(view);
        view->Editor()->moveCursor(QTextCursor::End);
        view->Editor()->insertPlainText(QString(5000, 'n'));
        // Declared outside the block so that the result can be checked after the limit object is
        // gone.
        bool saved;
        {
            // Limits only this one save. With over 5000 bytes to write and 100 allowed, the save
            // has to fail partway.
            const FileSizeLimit limit(100);
            saved = view->GetDocument()->DoFileSave();
        }
        QVERIFY(!saved);
        // The old contents must be complete, so a save may not empty the file before the new bytes
        // are written. The document stays modified, and the text can be saved again.
        QCOMPARE(ReadAll(Path("keep.scr")), std::string("# old\n"));
        QCOMPARE(m_ui->boxes.size(), std::size_t{1});
        QVERIFY(m_ui->boxes[0].starts_with("Cannot save \""));
        QVERIFY(view->GetDocument()->IsModified());
        Close(view);
    }

    // Statement lines are selected from the start of the first to the start of
    // the line after the last, the first standing third from the top.
    void highlightSelectsWholeLines() {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "# line " + std::to_string(i) + "\n";
        WriteAll(Path("lines.scr"), text);
        CScriptView* view = Open(Path("lines.scr"));
        QVERIFY(view);
        QTextDocument* doc = view->Editor()->document();
        view->HighlightLines(30, 31);
        const QTextCursor cursor = view->Editor()->textCursor();
        QCOMPARE(cursor.selectionStart(), doc->findBlockByNumber(30).position());
        QCOMPARE(cursor.selectionEnd(), doc->findBlockByNumber(32).position());
        // QPlainTextEdit scrolls by lines, so the value is the number of the top line: 30 - 2 =
        // 28.
        QCOMPARE(view->Editor()->verticalScrollBar()->value(), 28);
        view->HighlightLines(59, 70); // past the end: to the end of the text
        QCOMPARE(view->Editor()->textCursor().selectionEnd(), doc->characterCount() - 1);
        view->ClearHighlight();
        QVERIFY(!view->Editor()->textCursor().hasSelection());
        Close(view);
    }

    // A selection from the middle of line 5: an error in its second line is
    // reported as line 7 while line 6 is selected; nothing runs.
    void selectionRunsWithItsOwnLineNumbers() {
        const std::string text =
            "# 0\n# 1\n# 2\n# 3\n# 4\n# five " + std::string(kConvert) + "Rgb2Avi(f0000.rgb,,);\n";
        WriteAll(Path("sel.scr"), text);
        CScriptView* view = Open(Path("sel.scr"));
        QVERIFY(view);
        QTextDocument* doc = view->Editor()->document();
        const int from = doc->findBlockByNumber(5).position() + 7; // at "Rgb2Avi"
        Select(view->Editor(), from, doc->characterCount() - 1);
        int selectedLine = -1;
        // The selection is read while the message is open, because Go clears it again before it
        // returns.
        m_ui->handlers.push_back([&](QDialog& dialog) {
            const QTextCursor cursor = view->Editor()->textCursor();
            selectedLine = doc->findBlock(cursor.selectionStart()).blockNumber();
            dialog.reject();
            return int(QDialog::Rejected);
        });
        view->GoButton()->click();
        QCOMPARE(m_ui->boxes.size(), std::size_t{1});
        QVERIFY2(m_ui->boxes[0].starts_with("Line 7: "), m_ui->boxes[0].c_str());
        QCOMPARE(selectedLine, 6);
        QVERIFY(!QFile::exists("out.avi"));
        QVERIFY(!view->Editor()->textCursor().hasSelection());
        QVERIFY(view->GoButton()->isEnabled() && !view->CancelButton()->isEnabled());

        // The selection of the good line alone runs it.
        Select(view->Editor(), from, doc->findBlockByNumber(6).position());
        view->GoButton()->click();
        QVERIFY(QFile::exists("out.avi"));
        Close(view);
    }

    void refusedWhileAnotherJobRuns() {
        WriteAll(Path("refuse.scr"), kConvert);
        CScriptView* view = Open(Path("refuse.scr"));
        QVERIFY(view);
        // Marks the engine's sound as taken, as if another job were at work. It is given back
        // right after the click, so the checks and later tests find it free.
        theApp().m_engine.m_sound_free = false;
        view->GoButton()->click();
        theApp().m_engine.m_sound_free = true;
        QCOMPARE(m_ui->boxes, std::vector<std::string>{"Cannot execute script, now"});
        QVERIFY(!QFile::exists("out.avi"));
        QVERIFY(view->GoButton()->isEnabled() && !view->CancelButton()->isEnabled());
        Close(view);
    }

    void logNameEmpty() {
        WriteAll(Path("log.scr"), kConvert);
        CScriptView* view = Open(Path("log.scr"));
        QVERIFY(view);
        // Logging is on but has no file name. The log is opened before the first statement, so the
        // failure leaves no out.avi. init turns logging off again.
        theApp().m_log_on = 1;
        theApp().m_log_file.clear();
        view->GoButton()->click();
        QCOMPARE(m_ui->boxes, std::vector<std::string>{"Cannot open script log file \"\"."});
        QVERIFY(!QFile::exists("out.avi"));
        Close(view);
    }

    // The window stays while its run goes on, also after Cancel has shown it idle.
    void noCloseDuringTheRun() {
        // Two statements are needed: the cancel falls during the run, and the missing output of
        // the second shows that it took effect.
        WriteAll(Path("run.scr"),
                 std::string(kConvert) + "Rgb2Avi(f0000.rgb, 8, 8, out2.avi, 15fps);\n");
        CScriptView* view = Open(Path("run.scr"));
        QVERIFY(view);
        QPointer<CChildFrame> frame = FrameOf(view);
        bool tried = false;
        bool runningSeen = false;
        // Queued before Go is clicked, this fires when the run lets events through, so its code
        // works inside the click below. A QVERIFY that fails here leaves only the lambda.
        QTimer::singleShot(0, [&] {
            tried = true;
            runningSeen = view->IsRunning() && view->CancelButton()->isEnabled();
            frame->close();
            QVERIFY(frame && frame->isVisible());
            // Cancel shows the window as idle at once, but the run is still on the stack beneath,
            // so a close must be refused even now.
            view->CancelButton()->click();
            QVERIFY(view->GoButton()->isEnabled());
            view->GoButton()->click(); // refused: the flags are still taken
            frame->close();
            QVERIFY(frame && frame->isVisible());
            m_app->MainFrame()->close(); // nor does the main window go
            QVERIFY(m_app->MainFrame()->isVisible());
        });
        // init removes only out.avi, so an out2.avi from earlier is removed here, or the check
        // after the run would mean nothing.
        QFile::remove("out2.avi");
        view->GoButton()->click();
        // Without tried the test could pass although the run never processed events and the checks
        // in the lambda never happened.
        QVERIFY(tried && runningSeen);
        QVERIFY(!QFile::exists("out2.avi")); // cancelled before the second statement
        QVERIFY(!view->IsRunning());
        // With the run over, the same close that was refused twice must go through.
        frame->close();
        QVERIFY(frame.isNull() || !frame->isVisible());
    }

    void printsTheText() {
        WriteAll(Path("print.scr"), "# printed\n");
        CScriptView* view = Open(Path("print.scr"));
        QVERIFY(view);
        QPrinter& printer = m_app->Printer();
        // Output goes to a PDF file, so the test needs no real printer. The printer belongs to the
        // application, hence the return to NativeFormat at the end.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path("print.pdf"));
        m_ui->handlers.push_back([](QDialog&) { return int(QDialog::Accepted); });
        QVERIFY(m_app->MainFrame()->Dispatch(command::kFilePrint));
        QVERIFY(QFileInfo(Path("print.pdf")).size() > 0);
        int pages = 0;
        m_ui->handlers.push_back([&](QDialog& dialog) {
            auto* widget = dialog.findChild<QPrintPreviewWidget*>();
            // Lays the pages out now, so that pageCount() is right while the preview dialog is
            // still open.
            widget->updatePreview();
            pages = widget->pageCount();
            return int(QDialog::Accepted);
        });
        QVERIFY(m_app->MainFrame()->Dispatch(command::kFilePrintPreview));
        QCOMPARE(pages, 1);
        printer.setOutputFormat(QPrinter::NativeFormat);
        Close(view);
    }

    // The editor above the bottom row and every control inside the form; in the
    // viewer a statement's lines highlighted.
    void rendersOffscreen() {
        std::string text;
        for (int i = 0; text.size() <= kScriptEditLimit; ++i)
            text += "Rgb2Avi(f0000.rgb, 8, 8, out" + std::to_string(i) + ".avi, 15fps);\n";
        // The cut at 400 bytes may fall inside a statement, which does not matter since nothing is
        // run here.
        WriteAll(Path("shown.scr"), text.substr(0, 400));
        WriteAll(Path("shown-big.scr"), text);
        // Pictures are saved only if this variable names a directory; otherwise they are just
        // taken and measured.
        const QByteArray dir = qgetenv("TOVIX_SHOT_DIR");
        const char* const names[] = {"script-window.png", "script-window-viewer.png"};
        const char* const* name = names;
        for (const char* script : {"shown.scr", "shown-big.scr"}) {
            CScriptView* view = Open(Path(script));
            QVERIFY(view);
            QTRY_COMPARE(view->size(), CScriptView::kOpenSize);
            if (view->Viewer())
                view->HighlightLines(4, 5);
            // Only direct children are looked at, since geometry() is relative to a widget's
            // parent and deeper ones would be measured against another origin.
            for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(view->rect().contains(child->geometry()),
                         qPrintable(child->metaObject()->className()));
            const QPixmap shot = FrameOf(view)->grab();
            QVERIFY(shot.width() >= view->width() && shot.height() >= view->height());
            if (!dir.isEmpty())
                QVERIFY(shot.save(QString::fromUtf8(dir) + "/" + *name));
            ++name;
            Close(view);
        }
        m_ui->boxes.clear();
    }

    // A run from the window writes what `tovix -s` writes for the same text.
    void runEqualsTheCommandLine() {
        const std::string script =
            "Rgb2Avi(f0000.rgb, 8, 8, out.avi, 15fps);\n"
            "Rgb2bsV(f0000.rgb, 8, 8, out0000.bs, x2, 15fps, 1, 2, FALSE);\n";
        // The command line works in a directory of its own with the same frames. The script's
        // relative names then lead to separate outputs, and neither run overwrites the other's.
        QDir cli(Path("cli"));
        QVERIFY(QDir().mkpath(cli.path()));
        WriteFrames(cli);
        WriteAll(cli.filePath("job.scr"), script);
        QProcess tovix;
        tovix.setWorkingDirectory(cli.path());
        tovix.start(TOVIX_EXE_tovix, {"-s", "job.scr"});
        QVERIFY(tovix.waitForFinished(60000));
        QCOMPARE(tovix.exitCode(), 0);

        WriteAll(Path("same.scr"), script);
        CScriptView* view = Open(Path("same.scr"));
        QVERIFY(view);
        view->GoButton()->click();
        QVERIFY(m_ui->boxes.empty());
        for (const char* name : {"out.avi", "out0000.bs", "out0004.bs"}) {
            const std::string ours = ReadAll(Path(name));
            // ReadAll gives an empty string for a missing file, so two missing outputs would
            // compare equal without this check.
            QVERIFY2(!ours.empty(), name);
            QCOMPARE(ours, ReadAll(cli.filePath(name)));
        }
        Close(view);
    }
};

// Creates the QApplication that widgets need.
QTEST_MAIN(ScriptWindowTest)
#include "script_window_test.moc"

// The video and sound windows inside the program's main window: opened through the
// template table, found by the factories, saved, and given a second window.
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionTitleBar>
#include <QtTest>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/vantrel_app.h"
#include "desktop/conversion/conv_view.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/go_under_way.h"
#include "desktop/framework/prompt_dialog.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/viewers/sound_doc.h"
#include "desktop/viewers/sound_view.h"
#include "desktop/viewers/video_doc.h"
#include "desktop/viewers/video_view.h"
#include "desktop_test_support.h"
#include "fifo_release.h"
#include "media/file_factory.h"
#include "media/prompts.h"
#include "viewer_test_support.h"

using namespace command;

namespace {

// Starts the desktop program in a fresh temporary directory, opens documents by call, dialog,
// command line and drop, and checks the windows, titles, files and messages that result.
// ScriptedDesktop answers modal dialogs from handlers and records the boxes, so no test waits for
// a user. A test writes its files first, then calls Start, and reaches the main window through
// Main and the views through ViewOf. Global state in theApp() outlives a test, so init and cleanup
// bring it back to a known start.
std::string FullPath(const char* relative) {
    return FullDocumentPath(relative);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Answers a prompt by filling its edits in order and pressing OK.
ScriptedDesktop::Handler FillPrompt(std::vector<QString> values) {
    // The values are copied into the handler, which runs long after FillPrompt has returned.
    return [values](QDialog& d) {
        // The cast is unchecked, so this handler may be queued for a PromptDialog and no other
        // dialog.
        auto& prompt = static_cast<PromptDialog&>(d);
        // A field that is not a line edit is skipped but still uses up its value, so values and
        // fields must stay in step.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (auto* edit = qobject_cast<QLineEdit*>(prompt.FieldControl(i)))
                edit->setText(values[i]);
        // Clicking the real button sends the dialog through its own accept path, and result() then
        // tells how that ended.
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result();
    };
}

} // namespace

class ViewerWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDesktop> m_modal;
    // Declared last and so destroyed first: the program goes before the scripted dialogs and the
    // directory it works in.
    std::unique_ptr<CDesktopApp> m_desktop;

    // Valid after Start, since it dereferences the desktop without a check.
    CMainFrame& Main() { return *m_desktop->MainFrame(); }
    // The settings file lies in the test's own directory, so no recent files or options carry over
    // from another test. The documents stand for the command line.
    void Start(std::span<const std::string> documents = {}) {
        m_desktop = std::make_unique<CDesktopApp>(
            theApp(), m_dir->filePath("config/tovix.ini").toStdString());
        QVERIFY(m_desktop->InitInstance(documents));
    }
    // Gives null for a null document and for a view of another type, so one QVERIFY on the result
    // covers both. It looks at the first window of the document.
    template <class View> View* ViewOf(CDocument* doc) {
        return doc ? dynamic_cast<View*>(doc->Frames().front()->widget()) : nullptr;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        // The tests name their files relatively, and this puts them in the temporary directory.
        QDir::setCurrent(m_dir->path());
        m_modal = std::make_unique<ScriptedDesktop>();
        // A raw size left by an earlier test would otherwise still be there for the next raw file.
        theApp().m_raw_width = theApp().m_raw_height = 0;
    }
    void cleanup() {
        m_desktop.reset();
        // No event loop runs between tests, so objects marked with deleteLater would linger. They
        // are deleted here, while the scripted dialogs still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_modal.reset();
    }

    void aVideoOpensInItsViewerAtItsSize() {
        WriteShadedAvi("clip.avi", 64, 48, 4);
        Start();
        CDocument* doc = m_desktop->OpenDocumentFile("clip.avi");
        auto* view = ViewOf<CVideoView>(doc);
        QVERIFY(view);
        CChildFrame* frame = doc->Frames().front();
        QCOMPARE(Main().ActiveFrame(), frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("clip.avi"));
        // The picture starts at 10, 10 and keeps its own size: 10 + 64 = 74 and 10 + 48 = 58.
        QCOMPARE(view->Layout().frame, (LayoutRect{10, 10, 74, 58}));
        QCOMPARE(frame->widget()->size(), view->WantedClientSize());
        // Frames count from 0, so four frames end at 3.
        QCOMPARE(view->ScrollBar()->maximum(), 3);

        // Encode widens the window; Close narrows it again.
        const QSize normal = frame->size();
        view->EncodeButton()->click();
        // The frame grows by exactly the difference between the two layouts, so its border keeps
        // its width.
        QCOMPARE(frame->size().width() - normal.width(),
                 view->Layout().encodeSize.Width() - view->Layout().normalSize.Width());
        view->CloseButton()->click();
        QCOMPARE(frame->size(), normal);
    }

    void ctrlSOnAViewerLeavesTheFile() {
        WriteShadedAvi("clip.avi", 32, 32, 2);
        const std::string before = Bytes("clip.avi");
        Start();
        m_desktop->OpenDocumentFile("clip.avi");
        // Save is enabled and the command counts as handled, yet it must neither rewrite the video
        // nor open a dialog.
        QVERIFY(Main().Action(kFileSave)->isEnabled());
        QVERIFY(Main().Dispatch(kFileSave));
        QCOMPARE(Bytes("clip.avi"), before);
        QCOMPARE(m_modal->modalCount, 0);
    }

    void aRawFileIsAskedForOnceAndTheFactoriesTakeItsSizeFromTheViewer() {
        // Each file holds one frame of 32 x 16 pixels at 3 bytes. The stream is a temporary,
        // closed at the end of its statement, so the data is on disk before the program reads it.
        for (const char* name : {"raw0001.rgb", "raw0002.rgb"})
            std::ofstream(name, std::ios::binary) << std::string(32 * 16 * 3, '\x40');
        Start();
        m_modal->handlers = {FillPrompt({"32", "16"})};
        CDocument* doc = m_desktop->OpenDocumentFile("raw0001.rgb");
        QVERIFY(doc);
        QCOMPARE(m_modal->titles, std::vector<std::string>{"Width & Height"});
        // Naming the first file takes in the numbered one after it, which makes two frames.
        QCOMPARE(static_cast<CVideoDoc*>(doc)->FrameCount(), 2u);
        // Puts another window in front, so the later check can tell that the viewer was brought up
        // again.
        m_desktop->OnFileNew();
        QVERIFY(Main().ActiveFrame() != doc->Frames().front());

        // A conversion opening the same file asks nothing and brings the viewer up.
        theApp().m_raw_width = theApp().m_raw_height = 0;
        // The stored size was just cleared and the size passed is 0 x 0, so 32 x 16 can come from
        // the open viewer alone.
        std::unique_ptr<CMovVideo> source(OpenVideoFile(FullPath("raw0001.rgb"), "rgb", "r", 0, 0));
        QCOMPARE(source->GetWidth(), 32u);
        QCOMPARE(source->GetHeight(), 16u);
        CDynArray rgb;
        // Frame 1 is the second one, so the source has to reach past the first file.
        QVERIFY(source->GetFrame(rgb, 1));
        // Still the one prompt from opening the document.
        QCOMPARE(m_modal->modalCount, 1);
        QCOMPARE(Main().ActiveFrame(), doc->Frames().front());
        // The same file again by its full path: the open window, no second one.
        const auto windows = Main().MdiArea()->subWindowList().size();
        // The viewer was opened by a relative name, so the two names must be brought to one form
        // before they are compared.
        QCOMPARE(m_desktop->OpenDocumentFile(FullPath("raw0001.rgb")), doc);
        QCOMPARE(Main().MdiArea()->subWindowList().size(), windows);
    }

    void aRawPcmFileLendsItsParametersToTheFactory() {
        std::ofstream("voice.pcm", std::ios::binary) << std::string(256, '\0');
        Start();
        // Changes the channel choice and leaves the other settings of the dialog at their
        // defaults, which is where 37.8KHz comes from.
        m_modal->handlers = {[](QDialog& d) {
            for (QRadioButton* radio : d.findChildren<QRadioButton*>())
                if (radio->text() == QStringLiteral("mono"))
                    radio->click();
            d.accept();
            return d.result();
        }};
        CDocument* doc = m_desktop->OpenDocumentFile("voice.pcm");
        auto* view = ViewOf<CSoundView>(doc);
        QVERIFY(view);
        QCOMPARE(view->FrequencyLabel()->text(), QStringLiteral("37.8KHz"));
        QCOMPARE(view->ChannelLabel()->text(), QStringLiteral("Mono"));
        // The factory takes mono and 37800 from the open document: the count below stays at one
        // dialog.
        std::unique_ptr<CMovBase> source(OpenSoundFile(FullPath("voice.pcm"), "pcm (16bit)", "r"));
        QCOMPARE(source->GetChannels(), std::int16_t{1});
        QCOMPARE(source->GetSampleRate(), 37800u);
        QCOMPARE(m_modal->modalCount, 1);
    }

    void newWindowOnASoundFile() {
        Start();
        // The test writes no file of this name and still expects a document, shown as 37.8KHz
        // stereo.
        CDocument* doc = m_desktop->OpenDocumentFile("any.xa");
        QVERIFY(doc);
        QCOMPARE(Main().MenusShown(), MenuKind::Sound);
        // Adds a second frame to the same document instead of opening the file again, so both
        // views show the same parameters.
        QVERIFY(Main().Dispatch(kWindowNew));
        QCOMPARE(doc->Frames().size(), std::size_t{2});
        auto* second = dynamic_cast<CSoundView*>(doc->Frames().back()->widget());
        QVERIFY(second);
        QCOMPARE(second->FrequencyLabel()->text(), QStringLiteral("37.8KHz"));
        QCOMPARE(second->ChannelLabel()->text(), QStringLiteral("Stereo"));
        // The number appears once there are two windows, and the first window is then renamed as
        // well.
        QCOMPARE(doc->Frames().back()->windowTitle(), QStringLiteral("any.xa:2"));
        QCOMPARE(doc->Frames().front()->windowTitle(), QStringLiteral("any.xa:1"));
        // The sound window is fixed: no sizing border, no maximize box.
        QVERIFY(!(doc->Frames().front()->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    // The title bar shows a long name whole and the texts are not cut, also when
    // a second window adds ":n" to the titles.
    void soundWindowHoldsItsTitleAndTexts() {
        Start();
        CDocument* doc = m_desktop->OpenDocumentFile("tone44100-stereo-with-a-long-name.xa");
        QVERIFY(doc);
        QVERIFY(Main().Dispatch(kWindowNew));
        // Lets pending layout and resize events run, so the widths measured below are the final
        // ones.
        QCoreApplication::processEvents();
        // The style may use a font of its own for the title bars of inner windows, so the text is
        // measured in that one.
        const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
        for (CChildFrame* frame : doc->Frames()) {
            QVERIFY(frame->windowTitle().startsWith(QStringLiteral("tone44100-stereo")));
            // The title bar as the style lays it out inside the frame's border.
            QStyleOptionTitleBar option;
            option.initFrom(frame);
            option.subControls = QStyle::SC_All;
            // The flags decide which buttons the title bar has, and these take their room from the
            // label.
            option.titleBarFlags = frame->windowFlags();
            option.icon = frame->windowIcon();
            option.text = frame->windowTitle();
            const QMargins border = frame->contentsMargins();
            // The title bar lies inside the border, so both side margins come off the frame's
            // width.
            option.rect = QRect(0, 0, frame->width() - border.left() - border.right(),
                                frame->style()->pixelMetric(QStyle::PM_TitleBarHeight));
            const QRect label = frame->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                               QStyle::SC_TitleBarLabel, frame);
            QVERIFY2(label.width() >= titleFont.horizontalAdvance(frame->windowTitle()),
                     qPrintable(frame->windowTitle()));
            auto* view = dynamic_cast<CSoundView*>(frame->widget());
            QVERIFY(view);
            for (QLabel* text : {view->FrequencyLabel(), view->ChannelLabel()}) {
                // A label narrower than its size hint would cut its text; one that reaches past
                // the view would be cut by the window.
                QVERIFY(text->width() >= text->sizeHint().width());
                QVERIFY(text->geometry().right() < view->width());
            }
        }
    }

    void commandLineDocumentsThatDoNotExistOpenNoWindow() {
        WriteShadedAvi("clip.avi", 32, 32, 2);
        // The good file stands between two missing ones, so a failure must not stop the documents
        // after it.
        const std::vector<std::string> documents{"missing.avi", "clip.avi", "missing.wav"};
        Start(documents);
        // Two boxes for each missing file, so box 1 is the framework's text for missing.avi.
        QCOMPARE(m_modal->boxes.size(), std::size_t{4}); // reader's text, then the framework's
        QCOMPARE(m_modal->boxes[1], std::string(CDocTemplate::kFailedToOpen));
        QCOMPARE(m_desktop->Template(DocumentKind::Video).Documents().size(), std::size_t{1});
        QVERIFY(m_desktop->Template(DocumentKind::Sound).Documents().empty());
        QCOMPARE(Main().MdiArea()->subWindowList().size(), 2); // the video and Conversion
        // Conversion is in front although the video was opened from the command line.
        QCOMPARE(Main().ActiveFrame(), theApp().Frame(WindowSlot::Conversion));
    }

    // A document that is no regular file is refused at once with "Cannot open",
    // whichever window its name would choose and whichever road names it: nothing
    // waits for a FIFO's writer or reads a device without end.
    void documentsThatAreNoRegularFilesAreRefusedAtOnce() {
        QVERIFY(::mkfifo("pipe", 0600) == 0);
        // The name chooses the sound window, but the link leads to the FIFO, so the check has to
        // follow links.
        std::filesystem::create_symlink("pipe", "pipe.wav");
        std::filesystem::create_directory("folder.avi");
        const FifoRelease release({"pipe"});
        Start();
        const auto windows = Main().MdiArea()->subWindowList().size();
        QElapsedTimer clock;
        // Started after the program is up, so the first limit measures the refusal alone.
        clock.start();
        QVERIFY(!m_desktop->OpenDocumentFile("pipe"));
        // Opening a FIFO for reading normally blocks until a writer comes, so a quick return shows
        // that it was not opened that way.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(m_modal->boxes, std::vector<std::string>{"Cannot open pipe"});

        m_modal->boxes.clear();
        // The file dialog answers with a full path, and the message repeats the name as it was
        // given. The two names below are therefore reported in their short form.
        m_modal->fileAnswers = {FullPath("pipe.wav")};
        // The command counts as handled even though the file it picked is refused.
        QVERIFY(Main().Dispatch(kFileOpen));
        for (const char* name : {"folder.avi", "/dev/zero"})
            QVERIFY(!m_desktop->OpenDocumentFile(name));
        QCOMPARE(m_modal->boxes,
                 (std::vector<std::string>{"Cannot open " + FullPath("pipe.wav"),
                                           "Cannot open folder.avi", "Cannot open /dev/zero"}));
        QCOMPARE(Main().MdiArea()->subWindowList().size(), windows);

        // Named on the command line: the main window opens as ever.
        m_desktop.reset();
        m_modal->boxes.clear();
        const std::vector<std::string> documents{"pipe", "/dev/zero", "folder.avi"};
        Start(documents);
        QCOMPARE(m_modal->boxes.size(), std::size_t{3});
        // The same clock runs on, so this covers the refusals above and the whole second start.
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(Main().ActiveFrame(), theApp().Frame(WindowSlot::Conversion));
    }

    void commandLineDocumentsOpenByExtensionAndConversionComesLast() {
        WriteShadedAvi("clip.avi", 32, 32, 2);
        std::ofstream("job.scr") << "# nothing to do\n";
        std::ofstream("notes.txt") << "notes\n";
        // The same file twice under its full path: one window.
        const std::vector<std::string> documents{"clip.avi", "job.scr", "notes.txt",
                                                 FullPath("clip.avi")};
        Start(documents);
        QCOMPARE(m_modal->modalCount, 0);
        QCOMPARE(m_desktop->Template(DocumentKind::Video).Documents().size(), std::size_t{1});
        const auto scripts = m_desktop->Template(DocumentKind::Script).Documents();
        // The extension .txt belongs to no other window, so notes.txt joins job.scr here.
        QCOMPARE(scripts.size(), std::size_t{2}); // a file no other window opens is a script
        QCOMPARE(scripts[1]->GetPathName(), FullPath("notes.txt"));
        // The video, two scripts and Conversion; the repeated clip.avi adds none.
        QCOMPARE(Main().MdiArea()->subWindowList().size(), 4);
        QCOMPARE(Main().ActiveFrame(), theApp().Frame(WindowSlot::Conversion));
        // Newest first, with full paths. Although clip.avi is named again at the end, it stays
        // last: going back to an open document does not move it up.
        QCOMPARE(m_desktop->RecentFiles().Entries(),
                 (std::vector<std::string>{FullPath("notes.txt"), FullPath("job.scr"),
                                           FullPath("clip.avi")}));
    }

    void droppedFilesOpenAndAnOpenOneComesToTheFront() {
        WriteShadedAvi("clip.avi", 32, 32, 2);
        std::ofstream("job.scr") << "# nothing to do\n";
        Start();
        CDocument* clip = m_desktop->OpenDocumentFile("clip.avi");
        QVERIFY(clip);
        // Moves the video out of front, so its return can be put down to the drop.
        theApp().Frame(WindowSlot::Conversion)->ActivateFrame();

        QMimeData files;
        // The file already open comes second, so one drop both opens a new window and activates an
        // old one.
        files.setUrls({QUrl::fromLocalFile(QString::fromStdString(FullPath("job.scr"))),
                       QUrl::fromLocalFile(QString::fromStdString(FullPath("clip.avi")))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
        // Cleared beforehand, so an accepted event is the window's own answer.
        enter.setAccepted(false);
        // The events are sent straight to the window, in the order a real drag brings them: enter,
        // then drop.
        QCoreApplication::sendEvent(&Main(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, {});
        drop.setAccepted(false);
        QCoreApplication::sendEvent(&Main(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(m_desktop->Template(DocumentKind::Script).Documents().size(), std::size_t{1});
        QCOMPARE(m_desktop->Template(DocumentKind::Video).Documents().size(), std::size_t{1});
        // The video, the script and Conversion: dropping clip.avi again made no window.
        QCOMPARE(Main().MdiArea()->subWindowList().size(), 3);
        QCOMPARE(Main().ActiveFrame(), clip->Frames().front()); // the last dropped, activated

        // Anything but files is refused at the door.
        QMimeData text;
        // The text is the name of an existing file, but without a file URL it does not count as
        // one.
        text.setText(QStringLiteral("clip.avi"));
        QDragEnterEvent words(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, {});
        words.setAccepted(false);
        QCoreApplication::sendEvent(&Main(), &words);
        QVERIFY(!words.isAccepted());
    }

    // On an edit control (the Conversion input) a file drop opens the file as on the
    // main window, and pastes nothing (a file manager offers the names as text
    // too); a drop proposed as a move (Shift held) is taken as a copy.
    void filesDroppedOnAnEditOpenAsACopy() {
        std::ofstream("job.scr") << "# nothing to do\n";
        Start();
        auto* conversion =
            qobject_cast<CConvView*>(theApp().Frame(WindowSlot::Conversion)->widget());
        QVERIFY(conversion);
        QMimeData files;
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(FullPath("job.scr")));
        files.setUrls({url});
        // The same URL as plain text is what a line edit would paste if it handled the drop
        // itself.
        files.setText(url.toString());
        // Both actions are allowed, so the choice of copy is made by the receiver and not forced
        // by the source.
        const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(5, 5), both, &files, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(conversion->m_in_edit, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(5, 5), both, &files, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(conversion->m_in_edit, &drop);
        QVERIFY(drop.isAccepted());
        // After a move the source may delete its file, so the answer has to be a copy for the file
        // to stay.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QVERIFY(conversion->m_in_edit->text().isEmpty());
        QCOMPARE(m_desktop->Template(DocumentKind::Script).Documents().size(), std::size_t{1});
        QCOMPARE(Main().ActiveFrame()->GetActiveDocument()->GetPathName(), FullPath("job.scr"));
    }

    void theMainWindowWaitsForAnEncode() {
        WriteShadedAvi("clip.avi", 32, 32, 2);
        Start();
        auto* view = ViewOf<CVideoView>(m_desktop->OpenDocumentFile("clip.avi"));
        // Stands in for the view in the QMatrix slot. The encode calls UpdateData on that view,
        // which gives the test a way to run code in the middle of it.
        struct Probe : BoundView {
            std::function<void()> during;
            bool UpdateData(bool) override {
                if (during)
                    during();
                return true;
            }
        } probe;
        // Starts as true, so the test also fails if the encode never calls the probe.
        bool closedDuring = true;
        probe.during = [&] {
            // Asks the program to exit while the encode is still on the stack. The window must
            // stay, or the running code would lose the objects it uses.
            Main().Dispatch(kAppExit);
            closedDuring = !Main().isVisible();
        };
        theApp().View(WindowSlot::QMatrix) = &probe;
        view->EncodeButton()->click();
        // The probe is local to this test, so the slot must let go of it before it is destroyed.
        theApp().View(WindowSlot::QMatrix) = nullptr;
        QVERIFY(!closedDuring);
        // The close asked for during the encode is carried out once it has returned.
        QTRY_VERIFY(!Main().isVisible());
    }
};

// The windows need a full QApplication, which this creates before the test object.
QTEST_MAIN(ViewerWindowsTest)
#include "viewer_windows_test.moc"

// The main window and its commands, the window table protocol, the frames, the
// gauge, the prompts and the General Setting and About dialogs, offscreen. Every
// modal window is answered by the test's handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>
#include <QtTest>
#include <fstream>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/framework/document.h"
#include "desktop/framework/form_view.h"
#include "desktop/framework/gauge.h"
#include "desktop/framework/go_under_way.h"
#include "desktop/framework/job_caption.h"
#include "desktop/framework/prompt_dialog.h"
#include "desktop/main_frame/about_dlg.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/general_dlg.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/main_frame/window_arrangement.h"
#include "desktop_test_support.h"
#include "media/file_factory.h"
#include "media/prompts.h"
#include "older/vantrel_build.h"
#include "platform/build_variant.h"
#include "platform/warning.h"

using namespace command;

namespace {

// A job form: its Go runs the test's body under the form's Go depth.
class JobForm : public CFormView {
public:
    explicit JobForm(std::optional<WindowSlot> slot) : CFormView(slot) { resize(333, 77); }
    void Go(const std::function<void()>& body) {
        GoScope go(m_go);
        body();
    }
};

// A parameter form binding one edit to a setting, with a range.
class ParamForm : public CFormView {
public:
    ParamForm() : CFormView(WindowSlot::KovaParameters), edit(new QLineEdit(this)) {
        resize(200, 120);
    }
    void DoDataExchange(CDataExchange& dx) override {
        dx.Int(edit, theApp().m_max_frame_size, 1, 100);
    }
    QLineEdit* edit;
};

// A document that opens any path: the table protocol with the frames alone.
class AnyPathDocument : public CDocument {};

// A document that fails to open, and one that records its saves.
class FailingDocument : public CDocument {
    bool OnOpenDocument(const std::string&) override { throw CFileException(); }
};
class EditedDocument : public CDocument {
public:
    bool OnSaveDocument(const std::string& path) override {
        saved.push_back(path);
        return true;
    }
    static inline std::vector<std::string> saved;
};

std::string FullPath(const QString& relative) {
    return FullDocumentPath(relative.toStdString());
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startShowsConversionWithItsCommandDisabled();
    void windowCommandsKeepOneWindowOfEachKind();
    void closingIsRefusedWhileGoIsUnderWay();
    void mainWindowWaitsForTheRunningJob();
    void parameterWindowExchangesItsSettingsOnClose();
    void fitToViewSizesTheClientArea();
    void tileAndCascadeStayInsideTheMainWindow();
    void tilingResizableWindowsFillsTheArea();
    void arrangementsInSmallAreas();
    void framesHaveTheirTitlesAndBorders();
    void documentsOpenByExtensionAndOnlyOnce();
    void factoriesFindOpenDocuments();
    void failedOpenIsReportedAndDropsTheRecentEntry();
    void fileOpenAndFileNew();
    void recentFilesGoToTheIniFile();
    void menusFollowTheActiveWindow();
    void exitClosesTheMainWindowByItsRules();
    void generalSettingChecksAndRestores();
    void aboutShowsTheBuildsVersion();
    void promptsAreRealDialogs();
    void printSetupAsksThroughTheServices();
    void messageBoxesAnswerWithTheButtonPressed();
    void gaugeClampsAndPaintsItsBar();
    void gaugeAndCaptionAreLentToTheEngine();

private:
    CMainFrame& Main() { return env->Main(); }
    CChildFrame* Frame(WindowSlot slot) { return theApp().Frame(slot); }
    void Settle() { TestDesktop::Settle(); }
    void InstallForms() {
        desktop->Template(WindowSlot::Conversion).SetViewFactory([this](const ViewContext&) {
            lastJobForm = new JobForm(WindowSlot::Conversion);
            return lastJobForm;
        });
        desktop->Template(WindowSlot::KovaParameters).SetViewFactory([](const ViewContext&) {
            return new ParamForm;
        });
        for (DocumentKind row : {DocumentKind::Video, DocumentKind::Sound})
            desktop->Template(row).SetDocumentFactory(
                [] { return std::make_unique<AnyPathDocument>(); });
    }

    std::unique_ptr<TestDesktop> env;
    CDesktopApp* desktop = nullptr;
    ScriptedDesktop* modal = nullptr;
    JobForm* lastJobForm = nullptr;
};

void MainFrameTest::init() {
    env = std::make_unique<TestDesktop>();
    desktop = &env->Desktop();
    modal = &env->Modal();
    InstallForms();
    QVERIFY(env->Start());
}

void MainFrameTest::cleanup() {
    env.reset();
    for (CChildFrame* frame : theApp().m_frames)
        QVERIFY(!frame);
    for (BoundView* view : theApp().m_views)
        QVERIFY(!view);
}

void MainFrameTest::startShowsConversionWithItsCommandDisabled() {
    QVERIFY(Main().isVisible());
    QCOMPARE(Main().windowTitle(), QStringLiteral("Vantrel"));
    CChildFrame* conversion = Frame(WindowSlot::Conversion);
    QVERIFY(conversion);
    QCOMPARE(Main().ActiveFrame(), conversion);
    QCOMPARE(Main().MdiArea()->subWindowList().size(), 1);
    QCOMPARE(theApp().View(WindowSlot::Conversion), static_cast<BoundView*>(lastJobForm));
    QVERIFY(!Main().Action(kConversion)->isEnabled());
    for (int id : {kVideoSound, kMultiChannel, kKovaParameters, kXaParameters, kQMatrix})
        QVERIFY(Main().Action(id)->isEnabled());
    QCOMPARE(Main().MessageText(), QStringLiteral("Ready"));
}

void MainFrameTest::windowCommandsKeepOneWindowOfEachKind() {
    // A disabled command is refused, wherever it comes from.
    QVERIFY(!Main().Dispatch(kConversion));
    QCOMPARE(Main().MdiArea()->subWindowList().size(), 1);

    CChildFrame* first = Frame(WindowSlot::Conversion);
    QPointer<JobForm> form = lastJobForm;
    QVERIFY(first->close());
    Settle();
    QVERIFY(!Frame(WindowSlot::Conversion));
    QVERIFY(!theApp().View(WindowSlot::Conversion));
    QVERIFY(!form);
    QVERIFY(Main().Action(kConversion)->isEnabled());
    QVERIFY(Main().Dispatch(kConversion));
    QVERIFY(Frame(WindowSlot::Conversion));
    QVERIFY(!Main().Action(kConversion)->isEnabled());

    // The parameter commands bring an open window to the front instead.
    desktop->OnKovaParameters();
    CChildFrame* kova = Frame(WindowSlot::KovaParameters);
    QVERIFY(kova);
    QCOMPARE(Main().ActiveFrame(), kova);
    Frame(WindowSlot::Conversion)->ActivateFrame();
    desktop->OnKovaParameters();
    QCOMPARE(Frame(WindowSlot::KovaParameters), kova);
    QCOMPARE(Main().ActiveFrame(), kova);
    QCOMPARE(Main().MdiArea()->subWindowList().size(), 2);

    // Windows without a form of their own yet still follow the table.
    QVERIFY(Main().Dispatch(kVideoSound));
    QVERIFY(Main().Dispatch(kQMatrix));
    QVERIFY(Frame(WindowSlot::VideoSound) && Frame(WindowSlot::QMatrix));
    QVERIFY(!Main().Action(kVideoSound)->isEnabled());
    QVERIFY(!Main().Action(kQMatrix)->isEnabled());
    QVERIFY(Main().Action(kMultiChannel)->isEnabled());

    // Each new window cascades from the one made before it: none hides another whole.
    const QList<QMdiSubWindow*> windows = Main().MdiArea()->subWindowList();
    for (qsizetype i = 1; i < windows.size(); ++i) {
        QVERIFY(windows[i]->pos().x() > windows[i - 1]->pos().x());
        QVERIFY(windows[i]->pos().y() > windows[i - 1]->pos().y());
    }
}

void MainFrameTest::closingIsRefusedWhileGoIsUnderWay() {
    CChildFrame* frame = Frame(WindowSlot::Conversion);
    JobForm* form = lastJobForm;
    form->Go([&] {
        QVERIFY(!frame->close());
        form->Go([&] { QVERIFY(!frame->close()); }); // a Go nested in the job's pumping
        // The nested Go has returned, the outer one has not.
        QVERIFY(!frame->close());
        QCOMPARE(Frame(WindowSlot::Conversion), frame);
    });
    QVERIFY(frame->close());
    Settle();
    QVERIFY(!Frame(WindowSlot::Conversion));

    // A viewer's frame, which otherwise always closes, waits for its view's Encode too.
    desktop->Template(DocumentKind::Video).SetViewFactory([](const ViewContext&) {
        return new JobForm(std::nullopt);
    });
    CChildFrame* viewer = desktop->OpenDocumentFile("clip.avi")->Frames().front();
    static_cast<JobForm*>(viewer->widget())->Go([&] { QVERIFY(!viewer->close()); });
    QVERIFY(viewer->close());
}

void MainFrameTest::mainWindowWaitsForTheRunningJob() {
    lastJobForm->Go([&] {
        QVERIFY(Main().Dispatch(kAppExit)); // File > Exit under the job
        QVERIFY(Main().isVisible());
        QVERIFY(Main().ClosePending());
        QCoreApplication::processEvents(); // the job pumps: still open
        QVERIFY(Main().isVisible());
        QVERIFY(Frame(WindowSlot::Conversion));
    });
    // The job has returned: the close asked for is carried out now.
    QTRY_VERIFY(!Main().isVisible());
    QVERIFY(!Frame(WindowSlot::Conversion));
}

void MainFrameTest::parameterWindowExchangesItsSettingsOnClose() {
    theApp().m_max_frame_size = 5;
    desktop->OnKovaParameters();
    auto* form = static_cast<ParamForm*>(Frame(WindowSlot::KovaParameters)->widget());
    QCOMPARE(theApp().View(WindowSlot::KovaParameters), static_cast<BoundView*>(form));
    form->edit->setText(QStringLiteral("7"));
    QVERIFY(Frame(WindowSlot::KovaParameters)->close());
    QCOMPARE(theApp().m_max_frame_size, 7);
    QCOMPARE(modal->modalCount, 0);

    // A refused value is reported, and the window closes all the same.
    desktop->OnKovaParameters();
    form = static_cast<ParamForm*>(Frame(WindowSlot::KovaParameters)->widget());
    form->edit->setText(QStringLiteral("101"));
    QVERIFY(Frame(WindowSlot::KovaParameters)->close());
    QCOMPARE(theApp().m_max_frame_size, 7);
    QCOMPARE(modal->boxes, std::vector<std::string>{CDataExchange::IntRangeMessage(1, 100)});
    QCOMPARE(modal->titles, std::vector<std::string>{"Vantrel"});
    Settle();
    QVERIFY(!theApp().View(WindowSlot::KovaParameters));
    theApp().m_max_frame_size = 5;
}

void MainFrameTest::fitToViewSizesTheClientArea() {
    CChildFrame* frame = Frame(WindowSlot::Conversion);
    frame->move(30, 20);
    // The form's own size, as it was made.
    QCOMPARE(frame->widget()->size(), QSize(333, 77));
    for (const QRect& rect : {QRect(0, 0, 400, 500), QRect(10, 10, 60, 45)}) {
        frame->FitToView(rect);
        QCoreApplication::processEvents();
        QCOMPARE(frame->widget()->size(), rect.size());
        QCOMPARE(frame->pos(), QPoint(30, 20));
        // A fixed border: the user cannot resize it.
        QCOMPARE(frame->minimumSize(), frame->maximumSize());
    }
    // A form laid out by a layout, never resized by its constructor, gets its hint.
    desktop->Template(WindowSlot::MultiChannel).SetViewFactory([](const ViewContext&) {
        auto* form = new CFormView(WindowSlot::MultiChannel);
        auto* layout = new QVBoxLayout(form);
        auto* edit = new QLineEdit(form);
        edit->setFixedSize(250, 40);
        layout->addWidget(edit);
        return form;
    });
    QVERIFY(Main().Dispatch(kMultiChannel));
    QWidget* laidOut = Frame(WindowSlot::MultiChannel)->widget();
    QCoreApplication::processEvents();
    QCOMPARE(laidOut->size(), laidOut->sizeHint());
    QVERIFY(laidOut->width() >= 250);

    // The script's frame stays resizable.
    desktop->OnFileNew();
    CChildFrame* script = Main().ActiveFrame();
    QCOMPARE(script->Kind().border, FrameBorder::Resizable);
    script->FitToView(QRect(0, 0, 400, 500));
    QCoreApplication::processEvents();
    QCOMPARE(script->widget()->size(), QSize(400, 500));
    QVERIFY(script->minimumSize() != script->maximumSize());
}

void MainFrameTest::tileAndCascadeStayInsideTheMainWindow() {
    // The real forms, whose frames have fixed sizes.
    env = std::make_unique<TestDesktop>();
    desktop = &env->Desktop();
    modal = &env->Modal();
    QVERIFY(env->Start());
    QMdiArea* area = Main().MdiArea();
    // Smaller than the largest form first: opening the windows leaves it as it is.
    QRect geometry(40, 30, 520, 400);
    Main().setGeometry(geometry);
    for (int id : {kVideoSound, kMultiChannel, kKovaParameters, kQMatrix, kXaParameters})
        QVERIFY(Main().Dispatch(id));
    QCoreApplication::processEvents();
    QCOMPARE(Main().geometry(), geometry);
    const QList<QMdiSubWindow*> windows = area->subWindowList();
    QCOMPARE(windows.size(), 6);
    std::vector<QSize> sizes;
    for (QMdiSubWindow* sub : windows)
        sizes.push_back(sub->size());

    for (const QSize size : {QSize(520, 400), QSize(1088, 870)}) {
        geometry.setSize(size);
        Main().setGeometry(geometry);
        QCoreApplication::processEvents();
        for (int id : {kWindowTile, kWindowCascade, kWindowTile}) {
            QVERIFY(Main().Dispatch(id));
            QCoreApplication::processEvents();
            QCOMPARE(Main().geometry(), geometry);
            const QRect room = area->viewport()->rect();
            for (qsizetype i = 0; i < windows.size(); ++i) {
                QVERIFY2(room.contains(windows[i]->pos()), qPrintable(windows[i]->windowTitle()));
                QCOMPARE(windows[i]->size(), sizes[static_cast<std::size_t>(i)]);
            }
        }
    }
    // With room enough, the tiled windows' title bars are all in sight: no window's
    // top-left corner lies under a window stacked above it.
    const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = 0; i < stacked.size(); ++i)
        for (qsizetype j = i + 1; j < stacked.size(); ++j)
            QVERIFY2(!stacked[j]->geometry().contains(stacked[i]->pos() + QPoint(4, 4)),
                     qPrintable(stacked[i]->windowTitle() + " under " + stacked[j]->windowTitle()));
}

void MainFrameTest::tilingResizableWindowsFillsTheArea() {
    QVERIFY(Frame(WindowSlot::Conversion)->close());
    for (int i = 0; i < 5; ++i)
        desktop->OnFileNew();
    Main().MdiArea()->subWindowList().front()->showMinimized();
    Main().MdiArea()->subWindowList().back()->showMaximized();
    QVERIFY(Main().MdiArea()->subWindowList().front()->isMinimized());
    QVERIFY(Main().Dispatch(kWindowTile));
    QCoreApplication::processEvents();
    // The minimized one stays an icon; the four others, the maximized one restored,
    // share the area in a grid without overlapping.
    const QRect room = Main().MdiArea()->viewport()->rect();
    QRegion covered;
    int area = 0;
    for (QMdiSubWindow* sub : Main().MdiArea()->subWindowList()) {
        if (sub->isMinimized())
            continue;
        QVERIFY(!sub->isMaximized());
        QVERIFY(room.contains(sub->geometry()));
        QVERIFY(!covered.intersects(sub->geometry()));
        covered += sub->geometry();
        area += sub->width() * sub->height();
    }
    QCOMPARE(area, room.width() * room.height());
}

void MainFrameTest::arrangementsInSmallAreas() {
    using Places = std::vector<QPoint>;
    // A window wider than the area stands alone in its row.
    const QSize sizes[] = {{300, 100}, {900, 50}, {200, 100}, {200, 300}};
    QCOMPARE(FlowTile(sizes, QSize(500, 1000), 20),
             (Places{{0, 0}, {0, 100}, {0, 150}, {200, 150}}));
    // Rows that would pass the bottom come closer, so that the last ends there...
    QCOMPARE(FlowTile(sizes, QSize(500, 350), 20), (Places{{0, 0}, {0, 33}, {0, 50}, {200, 50}}));
    // ...but stay a title bar apart, and none starts below the area.
    QCOMPARE(FlowTile(sizes, QSize(500, 200), 20), (Places{{0, 0}, {0, 20}, {0, 40}, {200, 40}}));
    QCOMPARE(FlowTile(sizes, QSize(500, 30), 20), (Places{{0, 0}, {0, 10}, {0, 10}, {200, 10}}));
    // The cascade starts over where the next title bar would leave the area.
    QCOMPARE(CascadePositions(4, QSize(500, 65), 20), (Places{{0, 0}, {20, 20}, {40, 40}, {0, 0}}));
    QCOMPARE(CascadePositions(2, QSize(10, 10), 20), (Places{{0, 0}, {0, 0}}));
    // Five cells of a three-column grid: the last column takes the remainder.
    QCOMPARE(GridTile(5, QSize(301, 100)), (std::vector<QRect>{{0, 0, 100, 50},
                                                               {100, 0, 100, 50},
                                                               {200, 0, 101, 50},
                                                               {0, 50, 100, 50},
                                                               {100, 50, 100, 50}}));
}

void MainFrameTest::framesHaveTheirTitlesAndBorders() {
    struct Case {
        int command;
        WindowSlot slot;
        QString title;
        CloseRule rule;
    };
    const Case cases[] = {
        {kVideoSound, WindowSlot::VideoSound, "Video + Sound", CloseRule::Accept},
        {kMultiChannel, WindowSlot::MultiChannel, "Multi Channel", CloseRule::Accept},
        {kXaParameters, WindowSlot::XaParameters, "XA Parameters", CloseRule::ExchangeSettings},
    };
    for (const Case& c : cases) {
        QVERIFY(Main().Dispatch(c.command));
        CChildFrame* frame = Frame(c.slot);
        QCOMPARE(frame->windowTitle(), c.title);
        QCOMPARE(frame->Kind().closeRule, c.rule);
        QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));
    }
    QCOMPARE(Frame(WindowSlot::Conversion)->windowTitle(), QStringLiteral("Conversion"));
    // A video window keeps its maximize box.
    desktop->OpenDocumentFile("clip.avi");
    QVERIFY(Main().ActiveFrame()->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(Main().ActiveFrame()->windowTitle(), QStringLiteral("clip.avi"));
    QCOMPARE(Main().windowTitle(), QStringLiteral("Vantrel - clip.avi"));
    // Maximized, the window's title stands in brackets once, not after the name too.
    Main().ActiveFrame()->showMaximized();
    QCOMPARE(Main().windowTitle(), QStringLiteral("Vantrel - [clip.avi]"));
    Main().ActiveFrame()->setWindowTitle(QStringLiteral("clip.avi:1")); // as a New Window does
    QCoreApplication::processEvents();
    QCOMPARE(Main().windowTitle(), QStringLiteral("Vantrel - [clip.avi:1]"));
    Main().ActiveFrame()->showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(Main().windowTitle(), QStringLiteral("Vantrel - clip.avi"));
}

void MainFrameTest::documentsOpenByExtensionAndOnlyOnce() {
    CDocument* clip = desktop->OpenDocumentFile("CLIP.AVI");
    QVERIFY(clip);
    QCOMPARE(clip->GetDocTemplate(), &desktop->Template(DocumentKind::Video));
    QCOMPARE(clip->GetPathName(), FullPath("CLIP.AVI"));
    QCOMPARE(Main().MenusShown(), MenuKind::Child);

    QVERIFY(QDir().mkdir(QStringLiteral("old.dir")));
    // Scripts are read when they open: these ones exist.
    for (const char* script : {"notes.txt", "README", "old.dir/file"})
        std::ofstream(script).put('\n');
    const struct {
        const char* path;
        DocumentKind row;
    } others[] = {{"voice.pcm", DocumentKind::Sound},
                  {"notes.txt", DocumentKind::Script},
                  {"README", DocumentKind::Script},
                  {"old.dir/file", DocumentKind::Script}};
    for (const auto& other : others)
        QCOMPARE(desktop->OpenDocumentFile(other.path)->GetDocTemplate(),
                 &desktop->Template(other.row));
    const auto windows = Main().MdiArea()->subWindowList().size();

    // The same full path activates the open window; another letter case is another file.
    QCOMPARE(desktop->OpenDocumentFile(FullPath("CLIP.AVI")), clip);
    QCOMPARE(Main().ActiveFrame(), clip->Frames().front());
    QCOMPARE(Main().MdiArea()->subWindowList().size(), windows);
    CDocument* lower = desktop->OpenDocumentFile(FullPath("clip.avi"));
    QVERIFY(lower && lower != clip);
    QCOMPARE(Main().MdiArea()->subWindowList().size(), windows + 1);
}

void MainFrameTest::factoriesFindOpenDocuments() {
    CDocument* sound = desktop->OpenDocumentFile("tone.wav");
    desktop->OnFileNew();
    QVERIFY(Main().ActiveFrame() != sound->Frames().front());
    // The factories ask through the UI services; the window comes to the front.
    QVERIFY(Ui().FindOpenDocument(sound->GetPathName()));
    QCOMPARE(Main().ActiveFrame(), sound->Frames().front());
    QVERIFY(!Ui().FindOpenDocument("tone.wav")); // a relative path is not a document's
    QVERIFY(!Ui().FindOpenDocument(FullPath("TONE.WAV")));
}

void MainFrameTest::failedOpenIsReportedAndDropsTheRecentEntry() {
    desktop->Template(DocumentKind::Video).SetDocumentFactory([] {
        return std::make_unique<FailingDocument>();
    });
    const auto windows = Main().MdiArea()->subWindowList().size();
    QVERIFY(!desktop->OpenDocumentFile("broken.avi"));
    QCOMPARE(modal->boxes, std::vector<std::string>{CDocTemplate::kFailedToOpen});
    Settle();
    QCOMPARE(Main().MdiArea()->subWindowList().size(), windows);
    QVERIFY(desktop->Template(DocumentKind::Video).Documents().empty());

    desktop->RecentFiles().Add(FullPath("broken.avi"));
    desktop->OnOpenRecentFile(0);
    QVERIFY(desktop->RecentFiles().Entries().empty());
}

void MainFrameTest::fileOpenAndFileNew() {
    modal->fileAnswers = {std::nullopt};
    theApp().m_last_path = "earlier";
    QVERIFY(Main().Dispatch(kFileOpen));
    QCOMPARE(theApp().m_last_path, std::string());
    QCOMPARE(modal->filters.size(), std::size_t{1});
    QVERIFY(modal->filters[0].starts_with("All (*.avi;*.tim;*.rgb;*.yuv;*.bs;*.str;*.wav;*.pcm;"
                                          "*.scr)|"));
    QVERIFY(modal->filters[0].ends_with("|script (*.scr)|*.scr|Any (*.*)|*.*||"));
    QCOMPARE(Main().MdiArea()->subWindowList().size(), 1);

    const std::string chosen = FullPath("movie.str");
    modal->fileAnswers = {chosen};
    QVERIFY(Main().Dispatch(kFileOpen));
    QCOMPARE(theApp().m_last_path, chosen);
    QCOMPARE(Main().ActiveFrame()->GetActiveDocument()->GetPathName(), chosen);

    // File New: an empty script at once, without asking for a type.
    QVERIFY(Main().Dispatch(kFileNew));
    CDocument* script = Main().ActiveFrame()->GetActiveDocument();
    QCOMPARE(script->GetDocTemplate(), &desktop->Template(DocumentKind::Script));
    QCOMPARE(script->GetTitle(), std::string("Script1"));
    QCOMPARE(Main().ActiveFrame()->windowTitle(), QStringLiteral("Script1"));
    QVERIFY(script->GetPathName().empty());
    QCOMPARE(modal->modalCount, 0);
    theApp().m_last_path.clear();
}

void MainFrameTest::recentFilesGoToTheIniFile() {
    std::ofstream("c.scr").put('\n'); // a script is read when it opens
    for (const char* name : {"a.avi", "b.wav", "c.scr", "d.str", "e.bs"})
        desktop->OpenDocumentFile(name);
    desktop->ExitInstance();
    std::ifstream ini(env->IniFile());
    const std::string text{std::istreambuf_iterator<char>(ini), std::istreambuf_iterator<char>()};
    QCOMPARE(text, "[Recent File List]\nFile1=" + FullPath("e.bs") +
                       "\nFile2=" + FullPath("d.str") + "\nFile3=" + FullPath("c.scr") +
                       "\nFile4=" + FullPath("b.wav") + "\n");
    // The next start reads them back into the File menu.
    env->Restart();
    desktop = &env->Desktop();
    QVERIFY(env->Start());
    QCOMPARE(desktop->RecentFiles().Entries().front(), FullPath("e.bs"));
    QMenu* file = Main().menuBar()->actions().front()->menu();
    emit file->aboutToShow();
    QStringList texts;
    for (QAction* action : file->actions())
        texts << action->text();
    QVERIFY(texts.contains(QStringLiteral("&1 ") + QString::fromStdString(FullPath("e.bs"))));
}

void MainFrameTest::menusFollowTheActiveWindow() {
    const auto titles = [&] {
        QStringList list;
        for (QAction* action : Main().menuBar()->actions())
            list << action->text();
        return list;
    };
    QCOMPARE(Main().MenusShown(), MenuKind::Child);
    QCOMPARE(titles(), (QStringList{"&File", "&View", "&Window", "Setting", "&Help"}));
    desktop->OnFileNew();
    QCOMPARE(Main().MenusShown(), MenuKind::Script);
    QCOMPARE(titles(), (QStringList{"&File", "&Edit", "&View", "&Window", "Setting", "&Help"}));
    // Save is the document's; the edit commands are the script editor's.
    QVERIFY(Main().Action(kFileSave)->isEnabled());
    QVERIFY(Main().Action(kEditCut)->isEnabled());
    desktop->OpenDocumentFile("tone.wav");
    QCOMPARE(Main().MenusShown(), MenuKind::Sound);
    for (QMdiSubWindow* sub : Main().MdiArea()->subWindowList())
        QVERIFY(sub->close());
    Settle();
    QCOMPARE(Main().MenusShown(), MenuKind::Main);
    QCOMPARE(titles(), (QStringList{"&File", "&View", "Setting", "&Help"}));
    QVERIFY(!Main().Action(kFileClose)->isEnabled());

    QCOMPARE(Main().Action(kConversion)->toolTip(), QStringLiteral("Conversion"));
    QCOMPARE(Main().Action(kConversion)->statusTip(), QStringLiteral("Open \"Conversion\" window"));
    QCOMPARE(Main().Action(kQMatrix)->toolTip(), QStringLiteral("Q Matrix"));
    // The one pane shows a command's prompt while it is pointed at, else "Ready".
    QStatusTipEvent pointed(Main().Action(kMultiChannel)->statusTip());
    QCoreApplication::sendEvent(&Main(), &pointed);
    QCOMPARE(Main().MessageText(), QStringLiteral("Open \"Multi Channel\" window"));
    QStatusTipEvent left{QString()};
    QCoreApplication::sendEvent(&Main(), &left);
    QCOMPARE(Main().MessageText(), QStringLiteral("Ready"));
    QCOMPARE(Main().Action(kFileNew)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
}

void MainFrameTest::exitClosesTheMainWindowByItsRules() {
    desktop->Template(DocumentKind::Script).SetDocumentFactory([] {
        return std::make_unique<EditedDocument>();
    });
    EditedDocument::saved.clear();
    desktop->OpenDocumentFile("job.scr")->SetModifiedFlag(true);
    // The modified script asks; Cancel keeps everything open.
    modal->handlers = {[](QDialog& d) { return Press(d, QMessageBox::Cancel); }};
    QVERIFY(Main().Dispatch(kAppExit));
    QVERIFY(Main().isVisible());
    QCOMPARE(modal->boxes,
             std::vector<std::string>{"Save changes to " + FullPath("job.scr") + "?"});
    QVERIFY(EditedDocument::saved.empty());
    // Yes saves it, and the program's windows close.
    modal->handlers = {[](QDialog& d) { return Press(d, QMessageBox::Yes); }};
    QVERIFY(Main().Dispatch(kAppExit));
    QVERIFY(!Main().isVisible());
    QCOMPARE(EditedDocument::saved, std::vector<std::string>{FullPath("job.scr")});
}

void MainFrameTest::generalSettingChecksAndRestores() {
    CVantrelApp& app = theApp();
    const auto dialogOf = [](QDialog& d) -> CGeneralDlg& { return static_cast<CGeneralDlg&>(d); };
    // 0 fps is accepted by the dialog and then refused with a warning.
    modal->handlers = {[&](QDialog& d) {
                           CGeneralDlg& g = dialogOf(d);
                           [&] {
                               QCOMPARE(g.m_fps->text(), QStringLiteral("15"));
                               QVERIFY(!g.m_log_name->isEnabled() && !g.m_browse->isEnabled());
                           }();
                           g.m_fps->setText(QStringLiteral("0"));
                           g.OnOK();
                           return g.result();
                       },
                       [](QDialog& d) { return Press(d, QMessageBox::Ok); }};
    desktop->OnGeneralSetting();
    QCOMPARE(app.m_play_fps, 15.0);
    QCOMPARE(modal->boxes, std::vector<std::string>{"0 fps is invalid"});
    QCOMPARE(modal->titles, (std::vector<std::string>{"General Setting", "Warning"}));

    // 61: the range message, and the dialog stays up until a good value.
    modal->boxes.clear();
    modal->handlers = {[&](QDialog& d) {
        CGeneralDlg& g = dialogOf(d);
        g.m_fps->setText(QStringLiteral("61"));
        g.OnOK();
        [&] { QCOMPARE(g.result(), int(QDialog::Rejected)); }();
        g.m_fps->setText(QStringLiteral("20"));
        g.OnOK();
        return g.result();
    }};
    desktop->OnGeneralSetting();
    QCOMPARE(modal->boxes, std::vector<std::string>{CDataExchange::DoubleRangeMessage(0, 60)});
    QCOMPARE(app.m_play_fps, 20.0);

    // Tick the log, choose a file, then Cancel: everything as it was.
    modal->fileAnswers = {std::string("/tmp/run.log")};
    modal->handlers = {[&](QDialog& d) {
        CGeneralDlg& g = dialogOf(d);
        g.m_log_check->click();
        [&] {
            QCOMPARE(app.m_log_on, 1); // the click exchanges at once
            QVERIFY(g.m_log_name->isEnabled() && g.m_browse->isEnabled());
        }();
        g.m_browse->click();
        [&] {
            QCOMPARE(g.m_log_name->text(), QStringLiteral("/tmp/run.log"));
            QCOMPARE(modal->filters.back(), std::string("log file (*.log)|*.log|Any (*.*)|*.*||"));
        }();
        g.OnCancel();
        return g.result();
    }};
    desktop->OnGeneralSetting();
    QCOMPARE(app.m_log_on, 0);
    QCOMPARE(app.m_log_file, std::string());
    QCOMPARE(app.m_play_fps, 20.0);
    app.m_play_fps = 15.0;
}

void MainFrameTest::aboutShowsTheBuildsVersion() {
    QString shown;
    modal->handlers = {[&](QDialog& d) {
        shown = d.findChild<QLabel*>(QStringLiteral("version"))->text();
        return static_cast<int>(QDialog::Accepted);
    }};
    QVERIFY(Main().Dispatch(kAppAbout));
    QCOMPARE(shown, QStringLiteral("Vantrel Version 3.4"));
    QCOMPARE(modal->titles, std::vector<std::string>{"About Vantrel"});
    SetCurrentBuild(kVantrelBuild);
    QCOMPARE(CAboutDlg::VersionText(), QStringLiteral("Vantrel Version 3.1"));
    SetCurrentBuild(kTovixBuild);
}

void MainFrameTest::promptsAreRealDialogs() {
    CVantrelApp& app = theApp();
    app.m_raw_width = 0;
    app.m_raw_height = 0;
    // Width & Height: its two edits and one OK button.
    modal->handlers = {[](QDialog& d) {
        auto& prompt = static_cast<PromptDialog&>(d);
        auto* buttons = d.findChild<QDialogButtonBox*>();
        [&] { QCOMPARE(buttons->buttons().size(), 1); }();
        static_cast<QLineEdit*>(prompt.FieldControl(0))->setText(QStringLiteral("320"));
        static_cast<QLineEdit*>(prompt.FieldControl(1))->setText(QStringLiteral("240"));
        buttons->button(QDialogButtonBox::Ok)->click();
        return d.result();
    }};
    CWidthHeightDlg size;
    QCOMPARE(size.DoModal(), IDOK);
    QCOMPARE(app.m_raw_width, 320);
    QCOMPARE(app.m_raw_height, 240);
    // Closed without OK: cancelled, the settings as they were.
    QCOMPARE(size.DoModal(), IDCANCEL);
    QCOMPARE(app.m_raw_width, 320);
    QCOMPARE(modal->titles, (std::vector<std::string>{"Width & Height", "Width & Height"}));

    // PCM: the channel choice is a pair of radio buttons.
    std::vector<PromptField> fields{
        {"Bits Per Sample", "16"}, {"Stereo / mono", "Stereo"}, {"Frequency (KHz)", "37.8"}};
    modal->handlers = {[](QDialog& d) {
        auto radios = d.findChildren<QRadioButton*>();
        [&] { QCOMPARE(radios.size(), 2); }();
        for (QRadioButton* radio : radios)
            if (radio->text() == QStringLiteral("mono"))
                radio->click();
        d.findChild<QComboBox*>()->setEditText(QStringLiteral("8"));
        d.accept();
        return d.result();
    }};
    QVERIFY(Ui().Prompt("PCM", fields));
    QCOMPARE(fields[0].value, std::string("8"));
    QCOMPARE(fields[1].value, std::string("mono"));
    QCOMPARE(fields[2].value, std::string("37.8"));

    // AVI Parameters shows what will be written.
    QStringList texts;
    modal->handlers = {[&](QDialog& d) {
        for (QLabel* label : d.findChildren<QLabel*>())
            texts << label->text();
        return static_cast<int>(QDialog::Rejected);
    }};
    std::vector<PromptField> rate{{"Frame Rate", "15"}};
    QVERIFY(!Ui().Prompt("AVI Parameters", rate));
    QVERIFY(texts.contains("Uncompressed") && texts.contains("24bit Direct Color"));
    QCOMPARE(rate[0].value, std::string("15"));
    app.m_raw_width = app.m_raw_height = 0;
}

void MainFrameTest::printSetupAsksThroughTheServices() {
    QStringList buttons;
    modal->handlers = {[&](QDialog& d) {
        for (const QPushButton* button : d.findChildren<QPushButton*>())
            if (!button->isHidden())
                buttons << button->text().remove(QLatin1Char('&'));
        return QDialog::Rejected;
    }};
    QVERIFY(Main().Dispatch(kFilePrintSetup));
    QCOMPARE(modal->titles, std::vector<std::string>{"Print Setup"});
    // A setup dialog confirms with OK; nothing in it reads "Print".
    QVERIFY2(buttons.contains(QStringLiteral("OK")), qPrintable(buttons.join(',')));
    QVERIFY2(!buttons.contains(QStringLiteral("Print")), qPrintable(buttons.join(',')));
}

void MainFrameTest::messageBoxesAnswerWithTheButtonPressed() {
    modal->handlers = {[](QDialog& d) { return Press(d, QMessageBox::No); },
                       [](QDialog& d) { return Press(d, QMessageBox::Cancel); }};
    QCOMPARE(Ui().MessageBox(nullptr, "Overwrite?\n", "Vantrel", MB_YESNO | MB_ICONQUESTION), IDNO);
    QCOMPARE(Ui().MessageBox(nullptr, "Go on?", "Vantrel", MB_OKCANCEL), IDCANCEL);
    // Closed without a button: the box's cancelling answer.
    QCOMPARE(Ui().MessageBox(nullptr, "Note", "Vantrel", MB_OK), IDOK);
    QCOMPARE(modal->boxes, (std::vector<std::string>{"Overwrite?", "Go on?", "Note"}));
    // Warnings are owned by the main window.
    QCOMPARE(WarningOwner(), static_cast<WindowHandle>(&Main()));
}

void MainFrameTest::gaugeClampsAndPaintsItsBar() {
    QWidget parent;
    parent.resize(300, 50);
    auto* gauge = new CGauge;
    const QColor bar = gauge->m_bar_brush.color();
    QPalette changed = gauge->palette();
    changed.setColor(QPalette::Highlight, Qt::green);
    gauge->setPalette(changed);
    QCOMPARE(gauge->m_bar_brush.color(), bar); // taken when it was made

    QVERIFY(gauge->Create(QRect(10, 10, 206, 10), &parent));
    QCOMPARE(gauge->Rect(), QRect(10, 10, 206, 10));
    QVERIFY(gauge->SetRange(0, 9));
    QVERIFY(!gauge->SetPos(12));
    QCOMPARE(gauge->Pos(), 9);
    QCOMPARE(CGauge::BarWidth(9, 0, 9, 206), 200);
    QVERIFY(gauge->SetPos(-0) && gauge->Pos() == 0);
    gauge->SetRange(5, 2); // min above max: the position is min
    QVERIFY(!gauge->SetPos(3));
    QCOMPARE(gauge->Pos(), 5);
    QCOMPARE(CGauge::BarWidth(50, 0, 99, 206), 101); // 101.01 truncated
    QCOMPARE(CGauge::BarWidth(7, 0, 0, 206), 0);
    // Below a caption line whose bottom edge is at 30 (exclusive): rows 35 to 44.
    QCOMPARE(CGauge::RectBelow(QRect(7, 20, 100, 10)), QRect(7, 35, 100, 10));

    const auto barPixels = [&] {
        const QImage image = gauge->grab().toImage();
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, 5) == bar;
        return count;
    };
    gauge->SetRange(0, 99);
    gauge->SetPos(50);
    QCOMPARE(barPixels(), 101);
    gauge->SetRange(0, 0); // only the frame
    QCOMPARE(barPixels(), 0);
    QVERIFY(gauge->Move(QRect(0, 0, 106, 12)));
    gauge->SetRange(0, 10);
    gauge->SetPos(10);
    QCOMPARE(barPixels(), 100);
}

void MainFrameTest::gaugeAndCaptionAreLentToTheEngine() {
    CConvEngine& engine = theApp().m_engine;
    QWidget form;
    CGauge gauge;
    gauge.Create(QRect(0, 0, 106, 10), &form);
    auto* label = new QLabel(&form);
    CaptionControl caption(label);
    {
        LentJobContext lent(engine, &gauge, &caption);
        engine.SetGaugeRange(0, 4);
        engine.SetGaugePos(3);
        engine.SetCaptionText("frame 3");
    }
    QCOMPARE(gauge.Pos(), 3);
    QCOMPARE(label->text(), QStringLiteral("frame 3"));
    QVERIFY(!engine.m_gauge && !engine.m_caption);
    delete label;
    QVERIFY(!caption.IsWindow());
    caption.SetText("gone"); // nothing to write into
}

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"

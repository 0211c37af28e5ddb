// The video viewer on real files, offscreen.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/bound_view.h"
#include "app/vantrel_app.h"
#include "desktop/viewers/video_doc.h"
#include "desktop/viewers/video_view.h"
#include "desktop/window_table.h"
#include "media/file_factory.h"
#include "media/rgb_seq.h"
#include "older/vantrel_build.h"
#include "viewer_test_support.h"

namespace {

// Counts the settings exchanges and lets a test act while one runs, as a modal box
// or a pumped message would during an encode.
struct ProbeView : BoundView {
    // Counts just the exchanges that save; a load adds 0.
    int saves = 0;
    bool refuse = false; // as a window whose value fails its check
    // Runs inside every exchange, loads included, when it is set.
    std::function<void()> during;
    bool UpdateData(bool save) override {
        // Counted before the hook runs and whether or not the value is then refused.
        saves += save;
        // Calling an empty std::function would throw.
        if (during)
            during();
        return !refuse;
    }
};

// A viewer in its frame, made in the framework's order: frame and view, then the
// document is opened, then the view's first update.
struct Viewer {
    // Members are destroyed in reverse order, so the document outlives the area and, with it, the
    // view that refers to the document.
    CVideoDoc doc;
    QMdiArea area;
    // Plain pointers: the frame takes over the view and the area takes over the frame, so nothing
    // is deleted by hand here.
    CChildFrame* frame = new CChildFrame(WindowTable()[TemplateIndex(DocumentKind::Video)].frame);
    CVideoView* view = new CVideoView(doc);
    explicit Viewer(const std::string& path) {
        frame->setWidget(view);
        area.addSubWindow(frame);
        view->OnCreate();
        doc.OnOpenDocument(path);
        view->OnInitialUpdate();
    }
};

// Tells which frame the document has really loaded, apart from the number the cursor shows: tests
// compare this byte with FrameShade(n).
std::uint8_t ShownShade(const CVideoDoc& doc) {
    return doc.Frame().Data()[0];
}

} // namespace

// Each test builds a Viewer on a small video and calls the view's handlers or works its widgets.
// The shaded files are written once and shared. The probe sits in the application's QMatrix window
// slot, so the settings exchanges made by the viewer reach it and can be counted, refused or used
// to act in the middle of an encode.
class VideoViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    ViewerTestUi m_ui;
    std::unique_ptr<ScopedUi> m_scopedUi;
    // The application keeps this object's address from initTestCase to cleanupTestCase.
    ProbeView m_probe;

    std::string Path(const char* name) { return m_dir.filePath(name).toStdString(); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_scopedUi = std::make_unique<ScopedUi>(m_ui);
        // A large video for the layout, 100 frames for paging and a short one that plays to its
        // end quickly.
        WriteShadedAvi(Path("big.avi"), 320, 240, 3);
        WriteShadedAvi(Path("long.avi"), 16, 16, 100);
        WriteShadedAvi(Path("short.avi"), 16, 16, 5);
        theApp().View(WindowSlot::QMatrix) = &m_probe;
    }
    // Takes the pointer out of the application before the probe ends with this object.
    void cleanupTestCase() { theApp().View(WindowSlot::QMatrix) = nullptr; }
    void init() {
        m_ui.boxes.clear();
        // Assigned in place, so the registered address stays valid. This also drops a hook left by
        // a test that failed halfway, whose captured locals are gone.
        m_probe = {};
        theApp().m_play_fps = 15.0;
        SetCurrentBuild(kTovixBuild);
    }

    void windowSizesOfBothModes() {
        Viewer v(Path("big.avi"));
        const VideoLayout& l = v.view->Layout();
        QCOMPARE(l.frame, (LayoutRect{10, 10, 330, 250}));
        QCOMPARE(l.preview, (LayoutRect{340, 10, 660, 250}));
        const QSize normal = v.view->size();
        QCOMPARE(normal, v.view->WantedClientSize());
        // 320 of video and two margins of 10.
        QCOMPARE(normal.width(), 340); // the form is narrower than the video
        const QSize frameNormal = v.frame->size();
        QVERIFY(!v.view->CloseButton()->isVisibleTo(v.view));
        QCOMPARE(v.view->ScrollBar()->geometry().width(), 320);

        v.view->OnEncodeButton();
        QVERIFY(v.view->IsEncodeMode());
        // Only the width grows, by the preview's 320 and one margin of 10. The frame around the
        // view has to grow by the same 330, whatever its borders take.
        QCOMPARE(v.view->size(), QSize(670, normal.height()));
        QCOMPARE(v.frame->size(), frameNormal + QSize(330, 0));
        QVERIFY(v.view->CloseButton()->isVisibleTo(v.view));
        QCOMPARE(v.view->CloseButton()->geometry().left(), 340);
        // The encode is over by the time the handler returns, so the busy state must be gone and
        // the button usable again.
        QVERIFY(!v.view->IsBusy());
        QVERIFY(v.view->EncodeButton()->isEnabled());

        v.view->OnCloseButton();
        // Closing the preview must undo the growth exactly, in the view and in its frame.
        QCOMPARE(v.view->size(), normal);
        QCOMPARE(v.frame->size(), frameNormal);
        QVERIFY(!v.view->CloseButton()->isVisibleTo(v.view));
    }

    void framesAreDrawnOneToOneTheRightWayUp() {
        {
            // Red above, blue below.
            CAviFile avi(Path("halves.avi"), 32, 32, 15);
            CDynArray rgb(32 * 32 * 3);
            // Rows go from the top down, so the first 16 * 32 pixels are the upper half.
            for (int i = 0; i < 32 * 32; ++i) {
                rgb.Data()[3 * i] = i < 32 * 16 ? 255 : 0;
                rgb.Data()[3 * i + 1] = 0;
                rgb.Data()[3 * i + 2] = i < 32 * 16 ? 0 : 255;
            }
            QVERIFY(avi.WriteFrame(rgb, 32 * 32 * 3, 0));
            // The file must be finished before the viewer below opens it.
            QVERIFY(avi.Close());
        }
        Viewer v(Path("halves.avi"));
        v.view->OnEncodeButton();
        const QImage shown = v.view->grab().toImage();
        // Loose bounds instead of exact colours, because the preview shows the result of a lossy
        // encode.
        const auto isRed = [](QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; };
        const auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; };
        // The preview starts at 10 + 32 + 10 = 52. Both pictures cover the rows 10 to 41, so 12
        // lies in the upper half and 40 in the lower.
        for (int left : {10, 52}) { // the frame, then the preview
            QVERIFY(isRed(shown.pixel(left + 16, 12)));
            QVERIFY(isBlue(shown.pixel(left + 16, 40)));
            // Column left + 31 is the last of the picture and left + 32 the first outside it; they
            // would match if the picture were drawn larger than 32 pixels.
            QVERIFY(shown.pixel(left + 31, 41) != shown.pixel(left + 32, 41)); // the edge
        }
    }

    void scrollBarStepsAndThumb() {
        Viewer v(Path("long.avi"));
        QScrollBar* bar = v.view->ScrollBar();
        QCOMPARE(bar->maximum(), 99);
        // One page from 0 leads to 11. The cursor, the bar, the edit and the loaded frame must
        // then all agree.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(v.view->Cursor().Current(), 11u);
        QCOMPARE(bar->value(), 11);
        QCOMPARE(v.view->FrameEdit()->text(), QString("11"));
        QCOMPARE(ShownShade(v.doc), FrameShade(11));

        // Dragging only counts; releasing loads.
        bar->setSliderDown(true);
        bar->setSliderPosition(60);
        QCOMPARE(v.view->FrameEdit()->text(), QString("60"));
        // The edit already says 60 while the document still holds frame 11.
        QCOMPARE(ShownShade(v.doc), FrameShade(11));
        bar->setSliderDown(false);
        QCOMPARE(ShownShade(v.doc), FrameShade(60));

        bar->triggerAction(QAbstractSlider::SliderToMinimum); // no code of its own
        QCOMPARE(v.view->Cursor().Current(), 60u);
        // Qt itself would move the bar to its minimum, so the view has to put it back on the
        // cursor's frame.
        QCOMPARE(bar->value(), 60);
        QVERIFY(m_ui.boxes.empty());
    }

    void typedFrameNumbers() {
        Viewer v(Path("long.avi"));
        v.view->FrameEdit()->setText("500");
        v.view->OnFrameEditKillFocus();
        // 500 is held to the last frame, and the corrected number goes back into the edit and the
        // bar.
        QCOMPARE(v.view->Cursor().Current(), 99u);
        QCOMPARE(v.view->FrameEdit()->text(), QString("99"));
        QCOMPARE(v.view->ScrollBar()->value(), 99);
        QCOMPARE(ShownShade(v.doc), FrameShade(99));

        // Not a number: the framework's message, and the frame stays.
        v.view->FrameEdit()->setText("-3");
        v.view->OnFrameEditKillFocus();
        QCOMPARE(m_ui.boxes, std::vector<std::string>{"Please enter a positive integer."});
        QCOMPARE(v.view->Cursor().Current(), 99u);
        // The refused text is replaced by the number of the current frame.
        QCOMPARE(v.view->FrameEdit()->text(), QString("99"));
    }

    // Play-back keeps the rate set: ticks never come early (15 fps is 67 ms a frame,
    // not the 64 ms of a coarse timer).
    void playKeepsTheRateSet() {
        theApp().m_play_fps = 15.0;
        Viewer v(Path("long.avi"));
        QElapsedTimer clock;
        clock.start();
        v.view->OnPlayButton();
        // Sleeps until an event arrives instead of spinning; the limit of 5000 ms ends the wait
        // when play-back is too slow.
        while (v.view->Cursor().Current() < 8 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Read before play is stopped, so that stopping does not count.
        const qint64 elapsed = clock.elapsed();
        v.view->OnPlayButton();
        QCOMPARE(v.view->Cursor().Current(), 8u);
        // Eight frames take 8 * 67 = 536 ms, less 1 ms for the clock's whole milliseconds. Ticks
        // of 64 ms would reach frame 8 after 512 and fail.
        QVERIFY2(elapsed >= 8 * 67 - 1, qPrintable(QString::number(elapsed)));
    }

    void twoViewersPlayIndependently() {
        theApp().m_play_fps = 60.0;
        Viewer a(Path("short.avi")), b(Path("long.avi"));
        // Each view has a timer number of its own, given in the order of creation, so a must be
        // built before b.
        QCOMPARE(b.view->TimerId(), a.view->TimerId() + 1);
        // From 90 there are 9 frames left to play, while the other viewer has 4; both end on their
        // own within the time allowed.
        b.view->FrameEdit()->setText("90");
        b.view->OnFrameEditKillFocus();
        a.view->OnPlayButton();
        b.view->OnPlayButton();
        QCOMPARE(a.view->TimerInterval(), 17);
        QCOMPARE(a.view->PlayButton()->text(), QString("Stop"));
        // Runs the event loop until both have stopped by themselves at their last frames.
        QTRY_VERIFY_WITH_TIMEOUT(!a.view->IsPlaying() && !b.view->IsPlaying(), 5000);
        QCOMPARE(a.view->Cursor().Current(), 4u);
        QCOMPARE(b.view->Cursor().Current(), 99u);
        QCOMPARE(ShownShade(b.doc), FrameShade(99));
        QCOMPARE(a.view->PlayButton()->text(), QString("Play"));

        // From the last frame play starts over; Stop ends it where it stands.
        theApp().m_play_fps = 15.0;
        a.view->OnPlayButton();
        QCOMPARE(a.view->Cursor().Current(), 0u);
        // The new rate counts from the next start of play: 1000 / 15 is 67.
        QCOMPARE(a.view->TimerInterval(), 67);
        // Called directly, so exactly one tick happens and no event loop is needed.
        a.view->OnTimer();
        QCOMPARE(ShownShade(a.doc), FrameShade(1));
        a.view->OnPlayButton();
        QVERIFY(!a.view->IsPlaying());
        QCOMPARE(a.view->Cursor().Current(), 1u);
    }

    void nothingMovesWhileTheEncodeRuns() {
        Viewer v(Path("long.avi"));
        // Started before the hook is set, so the hook first runs within the encode.
        v.view->OnPlayButton();
        // Begins as true, and running as 0, so the checks below also fail if the hook did not run
        // at all.
        bool closed = true;
        int running = 0;
        // Tries the ways a user or the timer could move the frame, stop the play-back or close the
        // window while the encode is still in progress.
        m_probe.during = [&] {
            closed = v.frame->close();
            running = GoScope::Running();
            v.view->OnHScroll(ScrollCode::LineRight, 0);
            v.view->OnTimer();
            v.view->OnPlayButton();
            v.view->FrameEdit()->setText("50");
            v.view->OnFrameEditKillFocus();
        };
        v.view->OnEncodeButton();
        // The hook refers to locals of this test and must not run in later exchanges.
        m_probe.during = nullptr;
        QVERIFY(!closed);
        QCOMPARE(running, 1);
        QCOMPARE(v.view->Cursor().Current(), 0u);
        QCOMPARE(ShownShade(v.doc), FrameShade(0));
        // The press on Play during the encode was ignored; had it counted, play would have
        // stopped.
        QVERIFY(v.view->IsPlaying());
        QCOMPARE(GoScope::Running(), 0);
        // Encode, then close: the window goes, its timer with it.
        QPointer<CChildFrame> frame = v.frame;
        QVERIFY(frame->close());
        // The guarded pointer turns null when the frame is deleted, which may come only once the
        // event loop runs again after close.
        QTRY_VERIFY(!frame);
    }

    // A parameter window refusing its value: the scroll arrow or the trough held
    // down gives one message, shown modally while the bar's repeat and the play
    // timer go on, and then the gesture is over: no message after the OK, and the
    // frame stays. Play and Encode give one each.
    void aRefusedValueGivesOneMessageAGesture() {
        WriteShadedAvi(Path("wide.avi"), 200, 16, 100); // a bar with room for a trough
        Viewer v(Path("wide.avi"));
        // Real mouse presses need a shown window, with the bar laid out at its final size.
        v.area.resize(400, 300);
        v.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v.area));
        QScrollBar* bar = v.view->ScrollBar();
        // Set only now, so that opening the video is not refused.
        m_probe.refuse = true;
        m_probe.during = [&] {
            Ui().MessageBox(nullptr, "refused", "Vantrel", MB_OK);
            // Handles events for 300 ms inside the exchange, which gives the bar's repeat and
            // other timers the chance to call the view again.
            QTest::qWait(300); // the box's own loop
        };
        // The bar's style option is filled by hand from its public values, to learn where the
        // style draws the arrow and the trough.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        for (const auto part : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarAddPage}) {
            m_ui.boxes.clear();
            const QRect area =
                bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
            // An empty part would put the press somewhere else and prove nothing.
            QVERIFY(!area.isEmpty());
            QTest::mousePress(bar, Qt::LeftButton, {}, area.center());
            // Held for five times as long as the box stays up, so a gesture that went on after the
            // OK would add more boxes.
            QTest::qWait(1500);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, area.center());
            QCOMPARE(m_ui.boxes, std::vector<std::string>{"refused"});
            QCOMPARE(v.view->Cursor().Current(), 0u);
            // The bar must return to the frame that stayed, not keep the position it was stepped
            // to.
            QCOMPARE(bar->value(), 0);
        }

        m_ui.boxes.clear();
        v.view->OnPlayButton();
        v.view->OnEncodeButton();
        // One message from each of the two buttons.
        QCOMPARE(m_ui.boxes.size(), std::size_t{2});
        v.view->OnPlayButton();
        m_probe.refuse = false;
        m_probe.during = nullptr;
    }

    void theOlderBuildDoesNotSyncBeforeOpeningSavingOrScrolling_data() {
        QTest::addColumn<bool>("older");
        QTest::newRow("tovix") << false;
        QTest::newRow("vantrel") << true;
    }
    void theOlderBuildDoesNotSyncBeforeOpeningSavingOrScrolling() {
        QFETCH(bool, older);
        // Chosen before the viewer is built, because opening the file is one of the steps that
        // differ.
        SetCurrentBuild(older ? kVantrelBuild : kTovixBuild);
        Viewer v(Path("long.avi"));
        v.view->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // One save for opening and one for the scroll step, or none in the older build.
        QCOMPARE(m_probe.saves, older ? 0 : 2);
        // Saving reads the settings like opening, though nothing is written.
        QVERIFY(v.doc.OnSaveDocument(Path("long.avi")));
        QCOMPARE(m_probe.saves, older ? 0 : 3);
        v.view->OnEncodeButton();
        v.view->OnPlayButton();
        v.view->OnPlayButton();
        // These three calls add two saves in either build, 3 to 5 and 0 to 2, so the older one
        // still syncs for Encode and Play.
        QCOMPARE(m_probe.saves, older ? 2 : 5);
    }

    void aVideoWithoutFrames() {
        WriteShadedAvi(Path("empty.avi"), 32, 32, 0);
        Viewer v(Path("empty.avi"));
        QCOMPARE(v.doc.FrameCount(), 0u);
        QVERIFY(!v.view->EncodeButton()->isEnabled());
        QVERIFY(!v.view->PlayButton()->isEnabled());
        // The handlers are called directly, past the disabled buttons, so each has to check for
        // frames itself.
        v.view->OnPlayButton();
        v.view->OnEncodeButton();
        v.view->OnTimer();
        v.view->OnHScroll(ScrollCode::PageRight, 0);
        QVERIFY(!v.view->IsPlaying());
        QVERIFY(!v.view->IsEncodeMode());
        // Grabbing paints the view, which must work with no frame to draw.
        QCOMPARE(v.view->grab().size(), v.view->size());
    }

    void aFrameThatCannotBeReadKeepsTheViewerUsable() {
        // The last frame of the sequence lacks its second half.
        for (int n = 1; n <= 3; ++n) {
            // Makes cut0001.rgb to cut0003.rgb, counted from 1, while the shades count from 0 like
            // the frames.
            std::ofstream out(Path("cut000") + std::to_string(n) + ".rgb", std::ios::binary);
            // A full frame has 16 * 16 * 3 = 768 bytes; the third file gets 384.
            const std::vector<char> bytes(n == 3 ? 16 * 16 * 3 / 2 : 16 * 16 * 3,
                                          static_cast<char>(FrameShade(n - 1)));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        // Raw RGB holds no size of its own, so the answers must be ready before the file is
        // opened.
        m_ui.answers = {{"Width", "16"}, {"Height", "16"}};
        Viewer v(Path("cut0001.rgb"));
        // The short file counts as a frame; its lack shows only when it is read.
        QCOMPARE(v.doc.FrameCount(), 3u);
        // With a page of 1 the two steps below land on frame 2, the damaged one.
        QCOMPARE(v.view->Cursor().Page(), 1u);
        v.view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        v.view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // The cursor stays on the frame that failed, and painting and Encode must still work from
        // there.
        QCOMPARE(v.view->Cursor().Current(), 2u);
        QVERIFY(!v.view->grab().isNull());
        v.view->OnEncodeButton();
        QVERIFY(v.view->IsEncodeMode());
    }

    void aDamagedStrFrame() {
        const std::string str = Path("clip.str");
        {
            std::unique_ptr<CMovVideo> out(OpenVideoFile(str, "str (KOVA)", "w", 32, 32));
            CDynArray rgb(32 * 32 * 3);
            for (int n = 0; n < 3; ++n) {
                // One flat shade for each frame.
                std::fill_n(rgb.Data(), 32 * 32 * 3, FrameShade(n));
                QVERIFY(out->WriteFrame(rgb, 32 * 32 * 3, n));
            }
        }
        // Scribble over the bitstream of every sector after the first frame's.
        std::fstream f(str, std::ios::in | std::ios::out | std::ios::binary);
        const auto size = std::filesystem::file_size(str);
        // 97 does not divide 2352, so the overwritten bytes fall at a different place in each
        // sector. The file keeps its length, since bytes are replaced and none added.
        for (std::uint64_t at = 2352 + 64; at + 64 < size; at += 97) {
            f.seekp(static_cast<std::streamoff>(at));
            f.put(static_cast<char>(0xA5));
        }
        // Writes out what is still buffered before the viewer reads the file.
        f.close();
        Viewer v(str);
        v.view->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        v.view->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // At least one message; how many of the two damaged frames fail is left open.
        QVERIFY(!m_ui.boxes.empty());
        QVERIFY(!v.view->grab().isNull());
        v.view->OnEncodeButton();
        // The busy state must end even when the encode had a damaged frame to work on.
        QVERIFY(!v.view->IsBusy());
    }

    void storingLeavesTheFileAsItIs() {
        // Taken before the opening, so a change made by either opening or storing would show.
        const auto before = std::filesystem::file_size(Path("short.avi"));
        CVideoDoc doc;
        doc.OnOpenDocument(Path("short.avi"));
        QVERIFY(doc.OnSaveDocument(Path("short.avi")));
        QCOMPARE(std::filesystem::file_size(Path("short.avi")), before);
    }

    void aFileThatCannotBeOpenedThrows() {
        CVideoDoc doc;
        QVERIFY_THROWS_EXCEPTION(CFileException, doc.OnOpenDocument(Path("missing.avi")));
        // After the throw the document holds no half-opened source.
        QVERIFY(!doc.Source());
    }
};

QTEST_MAIN(VideoViewTest)
#include "video_view_test.moc"

// The video viewer's layout and stepping rules, without a window.
#include <QTest>

#include "desktop/viewers/video_frame_cursor.h"
#include "desktop/viewers/video_layout.h"

// Checks the viewer's layout arithmetic, its frame cursor and its play interval as plain values,
// with no application object. CalcVideoLayout yields the rectangles for both modes and the origin
// that LayoutVideoControls then places the controls from. A cursor is given its frame count first;
// after that Type, Scroll and StartPlay followed by Tick move it, and their results say whether
// anything has to be loaded or shown. The declaration here lets a ScrollCode be a column of test
// data.
Q_DECLARE_METATYPE(ScrollCode)

class VideoSteppingTest : public QObject {
    Q_OBJECT

private slots:
    void layoutOf320x240() {
        const LayoutRect form{0, 0, 150, 60};
        const VideoLayout l = CalcVideoLayout(320, 240, form);
        QCOMPARE(l.frame, (LayoutRect{10, 10, 330, 250}));
        QCOMPARE(l.preview, (LayoutRect{340, 10, 660, 250}));
        // With margins of 10 the width is 10 + 320 + 10 = 340, and the height is 240 + 60 for the
        // form + 30 = 330. Encode mode adds the preview and one more margin: 340 + 330 = 670.
        QCOMPARE(l.normalSize, (LayoutRect{0, 0, 340, 330}));
        QCOMPARE(l.encodeSize, (LayoutRect{0, 0, 670, 330}));
        // Not a true rectangle: 10 and 260 are where the controls start, 330 is the frame's right
        // edge and 60 is the form's bottom.
        QCOMPARE(l.controlOrigin, (LayoutRect{10, 260, 330, 60}));
    }

    void aFormWiderThanTheVideoSetsTheWidth() {
        const VideoLayout l = CalcVideoLayout(16, 16, {0, 0, 150, 60});
        // The video alone would need 36, or 62 with a preview; the form needs 150 + 20 = 170,
        // which wins in both modes.
        QCOMPARE(l.normalSize.Width(), 170);
        QCOMPARE(l.encodeSize.Width(), 170);
        QCOMPARE(l.normalSize.Height(), 60 + 16 + 30);
    }

    void controlsGoUnderTheFrameAndCloseUnderThePreview() {
        const VideoLayout l = CalcVideoLayout(320, 240, {0, 0, 150, 60});
        std::array<LayoutRect, kVideoControlCount> tpl{};
        tpl[0] = {0, 0, 144, 20};    // scroll bar
        tpl[1] = {0, 28, 50, 56};    // frame edit
        tpl[2] = {50, 30, 102, 58};  // Encode
        tpl[3] = {106, 30, 144, 58}; // Play
        tpl[4] = {50, 30, 102, 58};  // Close
        const auto placed = LayoutVideoControls(tpl, l.controlOrigin);
        // The scroll bar is moved by (10, 260) and also stretched from 144 to the 320 of the
        // frame; its height stays 20.
        QCOMPARE(placed[0], (LayoutRect{10, 260, 330, 280}));
        QCOMPARE(placed[1], (LayoutRect{10, 288, 60, 316}));
        QCOMPARE(placed[2], (LayoutRect{60, 290, 112, 318}));
        QCOMPARE(placed[3], (LayoutRect{116, 290, 154, 318}));
        // Close has the same template place as Encode. It keeps its height on the form, 30 + 260 =
        // 290, and its width of 52, but its left edge goes to the preview's.
        QCOMPARE(placed[4], (LayoutRect{340, 290, 392, 318}));
        QCOMPARE(placed[4].left, l.preview.left);
    }

    void scrollCodes_data() {
        QTest::addColumn<quint32>("from");
        QTest::addColumn<ScrollCode>("code");
        QTest::addColumn<quint32>("thumb");
        QTest::addColumn<quint32>("to");
        QTest::addColumn<int>("change");
        // FrameChange is passed as an int, since only ScrollCode is declared as a metatype.
        const int load = static_cast<int>(FrameChange::Load);
        // A page is 11 for 100 frames: 95 + 11 = 106 is held to 99.
        QTest::newRow("page right clamps") << 95u << ScrollCode::PageRight << 0u << 99u << load;
        QTest::newRow("page right") << 10u << ScrollCode::PageRight << 0u << 21u << load;
        QTest::newRow("page left clamps") << 5u << ScrollCode::PageLeft << 0u << 0u << load;
        QTest::newRow("page left") << 50u << ScrollCode::PageLeft << 0u << 39u << load;
        // A step that is held at an end still asks for a load, though the number stays the same.
        QTest::newRow("line left at 0") << 0u << ScrollCode::LineLeft << 0u << 0u << load;
        QTest::newRow("line right at last") << 99u << ScrollCode::LineRight << 0u << 99u << load;
        QTest::newRow("line right") << 7u << ScrollCode::LineRight << 0u << 8u << load;
        QTest::newRow("thumb released") << 7u << ScrollCode::ThumbPosition << 60u << 60u << load;
        QTest::newRow("thumb dragged") << 7u << ScrollCode::ThumbTrack << 60u << 60u
                                       << static_cast<int>(FrameChange::NumberOnly);
        // An unknown code ignores the thumb's 60 and leaves the cursor at 7.
        QTest::newRow("other") << 7u << ScrollCode::Other << 60u << 7u
                               << static_cast<int>(FrameChange::None);
    }

    void scrollCodes() {
        QFETCH(quint32, from);
        QFETCH(ScrollCode, code);
        QFETCH(quint32, thumb);
        QFETCH(quint32, to);
        QFETCH(int, change);
        VideoFrameCursor c;
        c.SetFrameCount(100);
        QCOMPARE(c.Last(), 99u);
        QCOMPARE(c.Page(), 11u);
        // Type serves here to put the cursor on its starting frame.
        c.Type(from);
        QCOMPARE(static_cast<int>(c.Scroll(code, thumb)), change);
        QCOMPARE(c.Current(), to);
    }

    void typedNumberIsHeldToTheLastFrame() {
        VideoFrameCursor c;
        c.SetFrameCount(100);
        QVERIFY(c.Type(500));
        QCOMPARE(c.Current(), 99u);
        // The cursor is on 99 already, so typing it again reports no change.
        QVERIFY(!c.Type(99));
    }

    void playFromTheLastFrameRestartsAndStopsOnTheLast() {
        VideoFrameCursor c;
        c.SetFrameCount(3);
        c.Type(2);
        c.StartPlay();
        // Play was started on the last frame, 2, so it begins again at 0.
        QCOMPARE(c.Current(), 0u);
        QVERIFY(c.Tick());
        QCOMPARE(c.Current(), 1u);
        QVERIFY(c.Tick());
        // The two ticks before went to 1 and 2; this one finds no next frame, returns false and
        // stays on 2.
        QVERIFY(!c.Tick());
        QCOMPARE(c.Current(), 2u);
        c.Type(1);
        c.StartPlay();
        QCOMPARE(c.Current(), 1u);
    }

    void aVideoWithoutFramesNeverMoves() {
        VideoFrameCursor c;
        c.SetFrameCount(0);
        QVERIFY(!c.HasFrames());
        // Last is 0 here just as for a video of one frame, so HasFrames is what tells the two
        // apart.
        QCOMPARE(c.Last(), 0u);
        QCOMPARE(static_cast<int>(c.Scroll(ScrollCode::LineRight, 0)),
                 static_cast<int>(FrameChange::None));
        QCOMPARE(static_cast<int>(c.Scroll(ScrollCode::ThumbTrack, 5)),
                 static_cast<int>(FrameChange::None));
        QVERIFY(!c.Type(5));
        c.StartPlay();
        QVERIFY(!c.Tick());
        QCOMPARE(c.Current(), 0u);
    }

    void oneFrameHasAPageOfOne() {
        VideoFrameCursor c;
        c.SetFrameCount(1);
        QCOMPARE(c.Last(), 0u);
        QCOMPARE(c.Page(), 1u);
        // Held at frame 0, yet a load is asked for, unlike the None of a video without frames.
        QCOMPARE(static_cast<int>(c.Scroll(ScrollCode::PageRight, 0)),
                 static_cast<int>(FrameChange::Load));
        QCOMPARE(c.Current(), 0u);
    }

    void timerIntervals_data() {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("ms");
        // Rounded to the nearest millisecond: 66.7 gives 67, 33.3 gives 33 and 16.7 gives 17.
        QTest::newRow("15 fps") << 15.0 << 67;
        QTest::newRow("30 fps") << 30.0 << 33;
        QTest::newRow("60 fps") << 60.0 << 17;
        QTest::newRow("0.5 fps") << 0.5 << 2000;
        // A rate of 0 has no interval, so the longest int stands in, more than 24 days.
        QTest::newRow("0 fps") << 0.0 << INT_MAX;
        // -200 ms here, and a value that rounds to 0 in the next row, are both held to the least
        // interval of 1.
        QTest::newRow("negative") << -5.0 << 1;
        QTest::newRow("huge") << 1e9 << 1;
    }

    void timerIntervals() {
        QFETCH(double, fps);
        QFETCH(int, ms);
        QCOMPARE(PlayIntervalMs(fps), ms);
    }
};

QTEST_APPLESS_MAIN(VideoSteppingTest)
#include "video_stepping_test.moc"

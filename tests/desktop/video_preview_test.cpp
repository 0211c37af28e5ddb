// The Encode preview against what a BS encode of the same frame gives.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/viewers/video_preview.h"
#include "media/bs_seq.h"
#include "media/file_factory.h"
#include "media/mov_base.h"

namespace {

// A smooth picture with distinct red and blue, as packed RGB24.
void Picture(CDynArray& rgb, int w, int h) {
    rgb.Grow(static_cast<std::uint32_t>(3 * w * h));
    std::uint8_t* p = rgb.Data();
    // Red rises from left to right and blue from top to bottom, so a swapped channel or a flipped
    // picture changes the bytes. Green runs from 128 to 188 and starts again every 16 rows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            *p++ = static_cast<std::uint8_t>(x * 255 / w);
            *p++ = static_cast<std::uint8_t>(128 + (y % 16) * 4);
            *p++ = static_cast<std::uint8_t>(y * 255 / h);
        }
}

// Copies the rows without the padding at their ends, so that two DIBs are compared by their pixels
// alone.
std::vector<std::uint8_t> PixelsOf(const CDynArray& dib, int w, int h) {
    std::vector<std::uint8_t> out;
    const std::uint32_t stride = DibStride(static_cast<std::uint32_t>(w));
    for (int y = 0; y < h; ++y)
        out.insert(out.end(), dib.Data() + y * stride, dib.Data() + y * stride + 3 * w);
    return out;
}

// The size of a drives both the loop and the division, so a must not be empty and b must be at
// least as long.
double MeanError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

} // namespace

class VideoPreviewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the frame as a one-frame BS sequence under the application's settings, the
    // way a conversion to "bs" does, and reads it back as a DIB.
    void EncodedByBs(const CDynArray& rgb, int w, int h, CDynArray& dib) {
        const std::string name = m_dir.filePath("clip0001.bs").toStdString();
        {
            // The block destroys the writer before the same file is opened for reading.
            std::unique_ptr<CMovVideo> out(OpenVideoFile(name, "bs", "w", w, h));
            QVERIFY(out->WriteFrame(rgb, static_cast<std::uint32_t>(3 * w * h), 0));
        }
        // The reader is opened with a size of 0 by 0; the real size goes in through the shared
        // settings, which must be set first.
        MediaSettings().m_raw_width = w;
        MediaSettings().m_raw_height = h;
        std::unique_ptr<CMovVideo> in(OpenVideoFile(name, "bs", "r", 0, 0));
        QVERIFY(in->GetFrameDib(dib, 0));
    }

private slots:
    void initTestCase() {
        theApp();
        QVERIFY(m_dir.isValid());
    }

    void previewAtTheFrameBudgetIsWhatAnEncodeGives_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("320 wide") << 320;
        // 321 pixels take 963 bytes, which is no multiple of 4, so each DIB row has one byte of
        // padding. 320 pixels take 960 and need none.
        QTest::newRow("321 wide, padded rows") << 321;
    }

    void previewAtTheFrameBudgetIsWhatAnEncodeGives() {
        QFETCH(int, width);
        const int h = 48;
        CDynArray rgb, dib, preview, expected;
        Picture(rgb, width, h);
        Rgb24ToDib(rgb, static_cast<std::uint16_t>(width), h, dib);
        // Both the budget and the version come from the application, whose settings the BS encode
        // also works under.
        const std::uint32_t budget = theApp().MaxFrameBytes();
        QVERIFY(budget > 0);
        QVERIFY(MakeEncodePreview(
            dib,
            {std::uint32_t(width), std::uint32_t(h), std::uint8_t(theApp().ImageVersion()), budget},
            preview));
        EncodedByBs(rgb, width, h, expected);
        const auto got = PixelsOf(preview, width, h);
        // Byte for byte, so the preview has to show the same losses as the real encode, not merely
        // a similar picture.
        QCOMPARE(got, PixelsOf(expected, width, h));
        // Not sheared or colour-swapped: close to the source itself.
        QVERIFY(MeanError(got, PixelsOf(dib, width, h)) < 6.0);
    }

    void aBudgetOfZeroLeavesThePreview() {
        CDynArray rgb, dib, preview;
        Picture(rgb, 32, 32);
        Rgb24ToDib(rgb, 32, 32, dib);
        Rgb24ToDib(rgb, 32, 32, preview);
        // A mark at the start of the preview: if the refused call wrote there, the 7s would be
        // gone.
        std::fill_n(preview.Data(), 16, std::uint8_t{7});
        QVERIFY(!MakeEncodePreview(dib, {32, 32, 2, 0}, preview));
        QVERIFY(std::all_of(preview.Data(), preview.Data() + 16, [](auto b) { return b == 7; }));
    }

    void aFrameShorterThanItsSizeIsNotEncoded() {
        CDynArray dib(100), preview;
        // A 32 by 32 frame needs 3072 bytes and this one has 100. The budget is not zero, so the
        // refusal comes from the length, and the preview is not even allocated.
        QVERIFY(!MakeEncodePreview(dib, {32, 32, 2, 4032}, preview));
        QCOMPARE(preview.Capacity(), 0u);
    }
};

QTEST_APPLESS_MAIN(VideoPreviewTest)
#include "video_preview_test.moc"

// What the sound window shows of WAV, raw PCM and XA files.
#include <QLabel>
#include <QTest>
#include <fstream>

#include "app/vantrel_app.h"
#include "desktop/viewers/sound_doc.h"
#include "desktop/viewers/sound_view.h"
#include "media/file_factory.h"
#include "media/prompts.h"
#include "viewer_test_support.h"

namespace {

// Checks the frequency and channel texts that the sound view shows, by writing small files into a
// temporary directory and opening them. Put appends a number low byte first, and WriteWav builds
// its header from such fields. Open runs a document and its view in order and hands back the label
// texts. One scripted UI serves the whole class, so init clears its boxes, answers and prompt
// count before each test; answers must be set before Open is called.
void Put(std::string& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// A 16-bit PCM WAVE file with a little silence.
void WriteWav(const std::string& path, std::uint32_t rate, std::uint16_t channels) {
    const std::uint32_t data = 64;
    std::string b = "RIFF";
    // The RIFF size leaves out its own tag and size field: 4 for "WAVE", 24 for the fmt chunk, 8
    // for the data header and 64 of data make 100, which is 36 + 64.
    Put(b, 36 + data, 4);
    b += "WAVEfmt ";
    Put(b, 16, 4);
    Put(b, 1, 2);
    Put(b, channels, 2);
    Put(b, rate, 4);
    // Bytes per second, then bytes per sample frame: 44100 stereo gives 44100 * 2 * 2 = 176400 and
    // 4.
    Put(b, rate * channels * 2, 4);
    Put(b, channels * 2u, 2);
    Put(b, 16, 2);
    b += "data";
    Put(b, data, 4);
    b.append(data, '\0');
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller opens it.
    std::ofstream(path, std::ios::binary) << b;
}

struct Shown {
    QString frequency, channels;
};

} // namespace

class SoundViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    ViewerTestUi m_ui;
    // Declared after m_ui and so destroyed before it.
    std::unique_ptr<ScopedUi> m_scopedUi;

    std::string Path(const char* name) { return m_dir.filePath(name).toStdString(); }

    // Opens path as the framework does and shows it in a view.
    Shown Open(const std::string& path) {
        // The document comes first because the view is built on it and must be destroyed before
        // it.
        CSoundDoc doc;
        CSoundView view(doc);
        if (!doc.OnOpenDocument(path))
            return {};
        view.OnInitialUpdate();
        // The texts are returned as copies, since the labels end with the view here.
        return {view.FrequencyLabel()->text(), view.ChannelLabel()->text()};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_scopedUi = std::make_unique<ScopedUi>(m_ui);
    }
    void init() {
        m_ui.boxes.clear();
        m_ui.answers.clear();
        m_ui.prompts = 0;
    }

    void wavFiles_data() {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("channelText");
        QTest::newRow("44100 stereo") << 44100u << 2 << "44.1KHz"
                                      << "Stereo";
        // 22.05 is shown with one decimal, rounded up to 22.1.
        QTest::newRow("22050 mono") << 22050u << 1 << "22.1KHz"
                                    << "Mono";
    }
    void wavFiles() {
        QFETCH(quint32, rate);
        QFETCH(int, channels);
        QFETCH(QString, frequency);
        QFETCH(QString, channelText);
        WriteWav(Path("s.wav"), rate, static_cast<std::uint16_t>(channels));
        const Shown shown = Open(Path("s.wav"));
        QCOMPARE(shown.frequency, frequency);
        QCOMPARE(shown.channels, channelText);
        QVERIFY(m_ui.boxes.empty());
    }

    // No sound has a rate of 0: the file is refused with a warning, not shown.
    void zeroRateWavIsRefused() {
        WriteWav(Path("z.wav"), 0, 1);
        CSoundDoc doc;
        QVERIFY_THROWS_EXCEPTION(CFileException, doc.OnOpenDocument(Path("z.wav")));
        // The refusal both throws and shows one box.
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
    }

    void rawPcmShowsWhatThePcmDialogGave() {
        // Plain zero bytes with no header, so rate and channels cannot come from the file.
        std::ofstream(Path("s.pcm"), std::ios::binary) << std::string(64, '\0');
        Shown shown = Open(Path("s.pcm"));
        QCOMPARE(m_ui.prompts, 1);
        QCOMPARE(shown.frequency, QString("37.8KHz"));
        QCOMPARE(shown.channels, QString("Stereo"));

        // The same file is opened again; only the answers differ, so they alone account for the
        // new texts.
        m_ui.answers = {{CPcmDlg::kFrequencyLabel, "18.9"}, {CPcmDlg::kChannelsLabel, "mono"}};
        shown = Open(Path("s.pcm"));
        QCOMPARE(shown.frequency, QString("18.9KHz"));
        QCOMPARE(shown.channels, QString("Mono"));
    }

    void xaShowsTheXaSettings() {
        CVantrelApp& app = theApp();
        // This file is not created, so opening has to succeed without it.
        Shown shown = Open(Path("never-read.xa"));
        QCOMPARE(shown.frequency, QString("37.8KHz"));
        QCOMPARE(shown.channels, QString("Stereo"));
        app.m_xa_frequency = 1;
        app.m_xa_mono = 1;
        shown = Open(Path("never-read.xa"));
        // Put back before the comparisons: a failing QCOMPARE returns at once and would leave the
        // changed settings to later tests.
        app.m_xa_frequency = 0;
        app.m_xa_mono = 0;
        QCOMPARE(shown.frequency, QString("18.9KHz"));
        QCOMPARE(shown.channels, QString("Mono"));
    }

    void aFileTheReaderRefusesThrows() {
        std::ofstream(Path("bad.wav"), std::ios::binary) << "not a wave file at all";
        CSoundDoc doc;
        QVERIFY_THROWS_EXCEPTION(CFileException, doc.OnOpenDocument(Path("bad.wav")));
        QCOMPARE(m_ui.boxes.size(), std::size_t{1});
    }

    void savingLeavesTheFileAsItIs() {
        WriteWav(Path("keep.wav"), 44100, 2);
        const auto before = QFile(m_dir.filePath("keep.wav")).size();
        CSoundDoc doc;
        QVERIFY(doc.OnOpenDocument(Path("keep.wav")));
        QVERIFY(doc.OnSaveDocument(Path("keep.wav")));
        QCOMPARE(QFile(m_dir.filePath("keep.wav")).size(), before);
    }
};

QTEST_MAIN(SoundViewTest)
#include "sound_view_test.moc"

// What the sound window shows of a sound source.
#include <QTest>

#include "desktop/viewers/sound_properties.h"

class SoundViewTest : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("channelText");
        QTest::newRow("44100 stereo") << 44100u << 2 << "44.1KHz"
                                      << "Stereo";
        QTest::newRow("22050 mono rounds up") << 22050u << 1 << "22.1KHz"
                                              << "Mono";
        QTest::newRow("37800") << 37800u << 2 << "37.8KHz"
                               << "Stereo";
        QTest::newRow("18900") << 18900u << 1 << "18.9KHz"
                               << "Mono";
        QTest::newRow("zero rate") << 0u << 2 << "0.0KHz"
                                   << "Stereo";
        QTest::newRow("six channels") << 48000u << 6 << "48.0KHz"
                                      << "Mono";
    }

    void texts() {
        QFETCH(quint32, rate);
        QFETCH(int, channels);
        QFETCH(QString, frequency);
        QFETCH(QString, channelText);
        QCOMPARE(QString::fromStdString(SoundFrequencyText(rate)), frequency);
        QCOMPARE(QString::fromStdString(SoundChannelText(static_cast<std::int16_t>(channels))),
                 channelText);
    }
};

QTEST_APPLESS_MAIN(SoundViewTest)
#include "sound_view_test.moc"

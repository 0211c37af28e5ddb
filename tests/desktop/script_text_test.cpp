// Script files are bytes: what the editor is given and gives back; and the
// script log's header.
#include <QTest>
#include <random>

#include "desktop/script/script_log_header.h"
#include "desktop/script/script_text.h"

// Makes std::string known to Qt's meta-type system, through which addColumn and QFETCH store a
// column's value and check its type.
Q_DECLARE_METATYPE(std::string)

namespace {

// Takes ints because 0xE9 in a braced list of char would be a narrowing error where char is
// signed; the cast then keeps the low eight bits.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Months count from 0 and the year from 1900, so mon 2 is March and 126 is 2026. The weekday is
// stored as given and never worked out from the date.
std::tm At(int wday, int mon, int mday, int hour, int min, int sec) {
    std::tm t{};
    t.tm_wday = wday;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_year = 126;
    return t;
}

} // namespace

class ScriptTextTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::newRow("empty") << std::string();
        QTest::newRow("lf lines") << std::string("Wav2xa(a, b);\nx\n");
        QTest::newRow("crlf lines") << std::string("a\r\nb\r\n");
        QTest::newRow("mixed line ends") << std::string("a\r\nb\nc\r\n");
        QTest::newRow("lone cr") << std::string("one\rline\n");
        QTest::newRow("cr at the end") << std::string("a\r\nb\r");
        // The length 13 is given because the constructor without it would stop at the NUL after
        // "be".
        QTest::newRow("nul") << std::string("be\0fore\nafter", 13);
        QTest::newRow("latin-1 byte") << Bytes({'c', 0xE9, '\n'});
        QTest::newRow("overlong nul") << Bytes({0xC0, 0x80});
        QTest::newRow("cut sequence") << Bytes({0xE2, 0x82, '\n', 0xF0, 0x9F});
        QTest::newRow("encoded surrogate") << Bytes({0xED, 0xA0, 0x80});
        QTest::newRow("past U+10FFFF") << Bytes({0xF4, 0x90, 0x80, 0x80});
        QTest::newRow("utf-8 text") << std::string("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n");
        // The literal is split because a hex escape takes every hex digit that follows: "\xA8b"
        // would be read as one escape.
        QTest::newRow("line separator") << std::string("a\xE2\x80\xA8"
                                                       "b\xE2\x80\xA9");
        // These bytes encode U+FDD0 and U+FDD1, which QTextDocument uses itself to mark the start
        // and end of a frame.
        QTest::newRow("frame marks") << std::string("\xEF\xB7\x90\xEF\xB7\x91");
        // The first four bytes are U+10000, in UTF-16 the pair D800 DC00. Its second half looks
        // like the escape of a single byte (a kept CR is U+DC0D) but must be encoded as part of
        // the pair.
        QTest::newRow("escape lookalike") << Bytes({0xF0, 0x90, 0x80, 0x80, 0xDC});
        std::string every;
        for (int b = 0; b < 256; ++b)
            every.push_back(static_cast<char>(b));
        QTest::newRow("every byte") << every;
    }

    // Every byte comes back, and the editor's lines are the run's lines.
    void roundTrip() {
        QFETCH(std::string, bytes);
        const ScriptEditText edit = DecodeScriptBytes(bytes);
        QCOMPARE(EncodeScriptText(edit.text, edit.lineEnds), bytes);
        // A lone CR must not become a line break: "one\rline\n" has to count one line end on both
        // sides.
        QCOMPARE(std::count(edit.text.begin(), edit.text.end(), u'\n'),
                 std::count(bytes.begin(), bytes.end(), '\n'));
    }

    void randomBytesRoundTrip() {
        // The fixed seed makes every run test the same 3000 strings, so a failure can be repeated.
        std::mt19937 random(11);
        const char alphabet[] = {'\r',   '\n',   '\0',   'a',    ' ',    '\xC3', '\xA9', '\xE2',
                                 '\x80', '\xA8', '\xF0', '\x9F', '\xED', '\xFF', '\xDC', '\x90'};
        for (int i = 0; i < 3000; ++i) {
            std::string bytes(random() % 24, ' ');
            // The alphabet has no closing NUL, so sizeof is its number of elements. Its bytes can
            // form whole sequences, such as C3 A9, as well as cut ones.
            for (char& b : bytes)
                b = alphabet[random() % sizeof alphabet];
            const ScriptEditText edit = DecodeScriptBytes(bytes);
            QCOMPARE(EncodeScriptText(edit.text, edit.lineEnds), bytes);
        }
    }

    void lineEndsAreShownAsLineBreaks() {
        const ScriptEditText crlf = DecodeScriptBytes("a\r\nb\r\n");
        QCOMPARE(crlf.lineEnds, ScriptLineEnds::CrLf);
        QVERIFY(crlf.text == u"a\nb\n");
        // Typed lines take the file's line ends.
        QCOMPARE(EncodeScriptText(u"a\nb\nnew\n", crlf.lineEnds), std::string("a\r\nb\r\nnew\r\n"));
        // In a file of mixed ends each CR stays a byte of its line.
        const ScriptEditText mixed = DecodeScriptBytes("a\r\nb\n");
        // One LF without a CR is enough for Lf. The CR of the first line is then kept as U+DC0D,
        // 0xDC00 plus the byte 0x0D.
        QCOMPARE(mixed.lineEnds, ScriptLineEnds::Lf);
        QVERIFY(mixed.text == u"a\xDC0D\nb\n");
        QCOMPARE(DecodeScriptBytes("no line end").lineEnds, ScriptLineEnds::Lf);
    }

    void runBytesBlankEveryCr() {
        // The CR that CrLf would put before the LF turns into a blank, so the run's text is as
        // long as the file's bytes.
        QCOMPARE(ScriptRunBytes(u"a\nb", ScriptLineEnds::CrLf), std::string("a \nb"));
        QCOMPARE(ScriptRunBytes(DecodeScriptBytes("x\ry\n").text, ScriptLineEnds::Lf),
                 std::string("x y\n"));
    }

    void logHeader_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("clock");
        QTest::newRow("half past noon") << 12 << 30 << 5 << "12:30:05 PM";
        QTest::newRow("after midnight") << 0 << 10 << 0 << "00:10:00 AM";
        QTest::newRow("last second") << 23 << 59 << 59 << "11:59:59 PM";
        QTest::newRow("morning") << 11 << 0 << 1 << "11:00:01 AM";
        QTest::newRow("afternoon") << 15 << 4 << 5 << "03:04:05 PM";
    }

    void logHeader() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(QString, clock);
        const std::string rule = "==============================\n";
        const std::string expected =
            rule + "=== Tue Mar 03 " + clock.toStdString() + " ===\n" + rule;
        QCOMPARE(ScriptLogHeader(At(2, 2, 3, hour, minute, second)), expected);
    }

    void logHeaderNames() {
        // Covers the last month and the first weekday. 31 December 2026 is a Thursday, so "Sun"
        // shows that the header trusts tm_wday.
        QVERIFY(ScriptLogHeader(At(0, 11, 31, 9, 0, 0)).find("=== Sun Dec 31 09:00:00 AM ===") !=
                std::string::npos);
    }
};

QTEST_APPLESS_MAIN(ScriptTextTest)
#include "script_text_test.moc"

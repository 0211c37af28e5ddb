/*
 * Checks the rules behind the conversion form as plain functions of names, formats and the busy
 * flag: which controls are enabled, which targets an input offers, how an output name is built and
 * which attributes window belongs to a format. Nothing is converted and no file is opened, so the
 * names in the tests need not exist and the tests can run in any order.
 */
#include <QTest>

#include "desktop/conversion/conv_fields.h"
#include "media/format_table.h"

using Names = std::vector<std::string>;

class ConversionRulesTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("outFormat");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("attributes");
        QTest::addColumn<bool>("go");
        QTest::addColumn<bool>("cancel");
        // After the three texts come busy, the one input flag, and then the expected attributes,
        // go and cancel.
        QTest::newRow("fresh") << ""
                               << ""
                               << "" << false << false << false << false;
        QTest::newRow("ready") << "a.avi"
                               << "a.str" << kFormatStr << false << true << true << false;
        // Same form as "ready" with busy set: go and cancel change places, and attributes stays as
        // it was.
        QTest::newRow("busy") << "a.avi"
                              << "a.str" << kFormatStr << true << true << false << true;
        // One name for both sides blocks go, but attributes depends on the output format and stays
        // on.
        QTest::newRow("equal names") << "a.str"
                                     << "a.str" << kFormatStr << false << true << false << false;
        // An AVI target has no attributes window, which does not keep the job from starting.
        QTest::newRow("no attributes window")
            << "a.str"
            << "a.avi" << kFormatAvi << false << false << true << false;
        QTest::newRow("no output name") << "a.wav"
                                        << "" << kFormatXa << false << true << false << false;
    }
    void controls() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(QString, outFormat);
        QFETCH(bool, busy);
        ConvFields f;
        f.m_in_name = in.toStdString();
        // A fresh form has no input format at all, so the empty name is not put through
        // FormatOfName.
        f.m_in_format = in.isEmpty() ? "" : FormatOfName(f.m_in_name);
        f.m_out_name = out.toStdString();
        f.m_out_format = outFormat.toStdString();
        f.m_busy = busy;
        const ConvControlStates c = ConvControls(f);
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(c.attributes, "attributes");
        QTEST(c.go, "go");
        QTEST(c.cancel, "cancel");
    }

    void targetListsComeFromTheFormatTable() {
        // The order counts too, because vectors are compared element by element.
        QCOMPARE(OutputFormatsOf(kFormatAvi),
                 std::optional(Names{kFormatStr, kFormatBs, kFormatRgb}));
        QCOMPARE(OutputFormatsOf(kFormatWav), std::optional(Names{kFormatXa}));
        // XA is a target and not a source: the answer is an empty optional, not an empty list.
        QVERIFY(!OutputFormatsOf(kFormatXa));
        QVERIFY(!OutputFormatsOf("XA"));
        QVERIFY(!OutputFormatsOf(""));
    }

    void outputNameFollowsTheInput() {
        // Upper case in the extension makes no difference, and backslash paths are understood.
        QCOMPARE(FormatOfName("C:\\clip\\a.AVI"), std::string(kFormatAvi));
        // The dot belongs to the folder my.dir and not to the file, so there is no extension to
        // read.
        QCOMPARE(FormatOfName("C:\\my.dir\\clip"), std::string());
        // An empty format takes the extension off, dot included.
        QCOMPARE(NameWithFormatExtension("C:\\clip\\a.avi", ""), std::string("C:\\clip\\a"));
        QCOMPARE(NameWithFormatExtension("C:\\clip\\a.avi", kFormatStr),
                 std::string("C:\\clip\\a.str"));
        QCOMPARE(NameWithFormatExtension("clips/x.wav", kFormatXa), std::string("clips/x.xa"));
        // A name without an extension gets one added, where the names above have theirs replaced.
        QCOMPARE(NameWithFormatExtension("x", kFormatBs), std::string("x.bs"));
    }

    void attributesOpenTheOutputFormatsWindow() {
        QCOMPARE(AttributesWindowOf(kFormatStr), ParameterWindow::Kova);
        QCOMPARE(AttributesWindowOf(kFormatBs), ParameterWindow::Kova);
        QCOMPARE(AttributesWindowOf(kFormatXa), ParameterWindow::Xa);
        // None is what turns the attributes control off in the "no attributes window" row of
        // controls.
        QCOMPARE(AttributesWindowOf(kFormatAvi), ParameterWindow::None);
        QCOMPARE(AttributesWindowOf(""), ParameterWindow::None);
    }
};

QTEST_APPLESS_MAIN(ConversionRulesTest)
#include "conversion_rules_test.moc"

/*
 * Runs the parameter rules on plain settings objects, with no window. The click rules come from a
 * table: each row names a handler, the flags it starts from and the flags it must leave. The Q
 * matrix cases cover the mapping between edit ids and matrix bytes, then the one edit buffer that
 * both components share. The codec's default tables are put back before each case, so no case
 * depends on an earlier one.
 */
#include <QTest>
#include <algorithm>
#include <set>

#include "app/vantrel_app.h"
#include "codec/kova_tables.h"
#include "desktop/params/kova_rules.h"
#include "desktop/params/qmtx_rules.h"
#include "engine/q_matrix.h"

namespace {
using Handler = void (*)(CMediaSettings&);
}
Q_DECLARE_METATYPE(Handler)

class ParamRulesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { KovaSetDefaultTables(); }

    // The check-box rules, with the box's new state already read into the settings.
    void kovaClickTable_data() {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<int>("easy");
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("customShown");
        // The names ending in After are looked up as strings by QTEST in the test body, so a
        // column renamed here has to be renamed there too.
        QTest::addColumn<int>("easyAfter");
        QTest::addColumn<int>("soundAfter");
        QTest::addColumn<int>("customShownAfter");
        QTest::newRow("sound on with easy off turns easy on")
            << Handler{KovaSoundClicked} << 0 << 1 << 1 << 1 << 1 << 0;
        QTest::newRow("sound off keeps easy")
            << Handler{KovaSoundClicked} << 1 << 0 << 0 << 1 << 0 << 0;
        // Easy and Custom both start at 0, the state just after Easy is unticked and before the
        // rule has run. The handler has to raise customShown to make them opposites again.
        QTest::newRow("easy off turns sound off")
            << Handler{KovaEasyClicked} << 0 << 1 << 0 << 0 << 0 << 1;
        QTest::newRow("easy on keeps sound off")
            << Handler{KovaEasyClicked} << 1 << 0 << 1 << 1 << 0 << 0;
        QTest::newRow("custom on turns easy and sound off")
            << Handler{KovaCustomClicked} << 1 << 1 << 1 << 0 << 0 << 1;
        QTest::newRow("custom off turns easy on")
            << Handler{KovaCustomClicked} << 0 << 0 << 0 << 1 << 0 << 0;
    }
    void kovaClickTable() {
        QFETCH(Handler, handler);
        QFETCH(int, easy);
        QFETCH(int, sound);
        QFETCH(int, customShown);
        CMediaSettings s;
        s.m_easy = easy;
        s.m_sound = sound;
        s.m_custom_shown = customShown;
        handler(s);
        QTEST(s.m_easy, "easyAfter");
        QTEST(s.m_sound, "soundAfter");
        QTEST(s.m_custom_shown, "customShownAfter");
        // "Custom" always shows the opposite of "Easy" after any click.
        QCOMPARE(s.m_custom_shown, s.m_easy ? 0 : 1);
    }

    void kovaEnabledGroupsFollowSoundAndEasy() {
        CMediaSettings s; // fresh: Easy on, Sound off
        auto e = KovaEnabled(s);
        QVERIFY(!e.soundRadios && e.easyGroup && !e.customGroup);
        s.m_easy = 0;
        s.m_sound = 1;
        e = KovaEnabled(s);
        QVERIFY(e.soundRadios && !e.easyGroup && e.customGroup);
    }

    void qEditIdsRunDownTheColumns() {
        // An id is 391 + row + 8 * column, so the last cell (7, 7) gives 391 + 7 + 56 = 454.
        QCOMPARE(QEditId(0, 0), 391);
        QCOMPARE(QEditId(7, 0), 398);
        QCOMPARE(QEditId(0, 1), 399);
        QCOMPARE(QEditId(7, 7), 454);
        QCOMPARE(QCellOfEdit(392), 8); // row 1, column 0
        QCOMPARE(QCellOfEdit(399), 1); // row 0, column 1
        // The set catches two ids that land on one cell: 64 different values mean the mapping is
        // one to one.
        std::set<int> cells;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                QCOMPARE(QCellOfEdit(QEditId(row, column)), 8 * row + column);
                cells.insert(QCellOfEdit(QEditId(row, column)));
            }
        QCOMPARE(cells.size(), std::size_t{64});
    }

    void qComponentSwitchKeepsWhatWasTyped() {
        CVantrelApp app;
        app.m_q_edit.fill(7); // typed for Y
        QVERIFY(QShowComponent(app, false));
        QCOMPARE(app.m_q_edit_is_luma, 0);
        QCOMPARE(app.m_q_luma[10], 7);
        QCOMPARE(app.m_q_edit[0], KovaDefaultQMatrix[0]);
        app.m_q_edit.fill(9);                 // typed for Cb, Cr
        QVERIFY(!QShowComponent(app, false)); // already shown: nothing changes
        QCOMPARE(app.m_q_edit[0], 9);
        QVERIFY(QShowComponent(app, true));
        QCOMPARE(app.m_q_edit[63], 7);
        QCOMPARE(app.m_q_chroma[63], 9);
        QVERIFY(!QShowComponent(app, true));
        QCOMPARE(app.m_q_edit[63], 7);
        QCOMPARE(app.m_q_edit_is_luma, 1);
    }

    void qSetDefaultReplacesOnlyTheShownComponent() {
        CVantrelApp app;
        app.m_q_luma.fill(5);
        // The switch stores the edit buffer over the luma matrix, so the buffer needs the 5s as
        // well or they would be lost there.
        app.m_q_edit.fill(5);
        QShowComponent(app, false);
        app.m_q_edit.fill(6);
        // The default goes into the buffer and the stored chroma matrix at once, so the 6s are
        // dropped without a switch.
        QSetDefault(app);
        QVERIFY(std::ranges::equal(app.m_q_edit, KovaDefaultQMatrix));
        QVERIFY(std::ranges::equal(app.m_q_chroma, KovaDefaultQMatrix));
        QVERIFY(std::ranges::all_of(app.m_q_luma, [](std::uint8_t q) { return q == 5; }));
    }
};

QTEST_APPLESS_MAIN(ParamRulesTest)
#include "param_rules_test.moc"

// The KOVA Parameters, XA Parameters and Q Matrix windows on their forms,
// offscreen: what a fresh window shows, the check-box rules through the real
// boxes, the exchange on close and at a job's start, the Q matrix cells and the
// component switch.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <clocale>

#include "app/vantrel_app.h"
#include "codec/kova_tables.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/data_exchange.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/params/kova_view.h"
#include "desktop/params/qmtx_rules.h"
#include "desktop/params/qmtx_view.h"
#include "desktop/params/xa_view.h"
#include "desktop_test_support.h"
#include "engine/q_matrix.h"
#include "media/file_factory.h"

// The tests share one app object, while each gets its own TestDesktop. Settings therefore outlive
// a closed window, which the reopening checks use, and init() has to reset them between tests.
class ParamWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // QApplication takes over the environment's locale on Unix. Setting LC_NUMERIC back afterwards
    // keeps the C library's number conversions on a decimal point.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
    void init() {
        // Every window starts from the program's defaults.
        CVantrelApp& app = theApp();
        // Assigning through the base class resets only the CMediaSettings part of the app object.
        // Members of the derived class keep their values.
        static_cast<CMediaSettings&>(app) = CMediaSettings{};
        std::ranges::copy(KovaDefaultQMatrix, app.m_q_luma.begin());
        std::ranges::copy(KovaDefaultQMatrix, app.m_q_chroma.begin());
        // The buffer and its flag have to agree: the flag says which matrix the buffer belongs to,
        // and a wrong one would make the next switch store the values in the other matrix.
        app.m_q_edit = app.m_q_luma;
        app.m_q_edit_is_luma = 1;
        app.m_q_component = 0;
        KovaSetDefaultTables();
        m_test = std::make_unique<TestDesktop>();
        QVERIFY(m_test->Start());
    }
    void cleanup() {
        // Destroying the desktop has to empty every frame and view slot. The slots live in the
        // shared app object, so a pointer left there would reach the next test.
        m_test.reset();
        for (CChildFrame* frame : theApp().m_frames)
            QVERIFY(!frame);
        for (BoundView* view : theApp().m_views)
            QVERIFY(!view);
        // SyncParameters loads the edited matrices into the codec, whose tables are global, so
        // they are put back here.
        KovaSetDefaultTables();
    }

    void freshKovaWindowShowsTheDefaults() {
        CKovaView& v = Open<CKovaView>(WindowSlot::KovaParameters);
        QVERIFY(v.m_easy->isChecked() && !v.m_custom->isChecked() && !v.m_sound->isChecked());
        QCOMPARE(v.m_frame_rate->currentText(), QStringLiteral("15 fps"));
        QCOMPARE(v.m_channels->currentText(), QStringLiteral("1ch"));
        QCOMPARE(v.m_image_version->currentText(), QStringLiteral("version 2"));
        QCOMPARE(v.m_max_frame_size->text(), QStringLiteral("5"));
        QCOMPARE(v.m_size_unit->currentText(), QStringLiteral("(sectors)"));
        QVERIFY(v.m_frame_size_mode[0]->isChecked() && v.m_speed[0]->isChecked() &&
                v.m_frequency[0]->isChecked() && v.m_stereo[0]->isChecked());
        QCOMPARE(v.m_frame_size_mode[0]->text(), QStringLiteral("Fixed Frame Size"));
        // The Easy group in use, the Custom group and the sound radios not.
        QVERIFY(v.m_speed[0]->isEnabled() && v.m_leap_sector->isEnabled() &&
                v.m_frame_rate->isEnabled() && v.m_channels->isEnabled());
        QVERIFY(!v.m_max_frame_size->isEnabled() && !v.m_size_unit->isEnabled() &&
                !v.m_frame_size_mode[1]->isEnabled());
        QVERIFY(!v.m_frequency[0]->isEnabled() && !v.m_stereo[1]->isEnabled());
        QVERIFY(v.m_sound->isEnabled() && v.m_easy->isEnabled() && v.m_custom->isEnabled() &&
                v.m_image_version->isEnabled());
        QCOMPARE(theApp().Frame(WindowSlot::KovaParameters)->windowTitle(),
                 QStringLiteral("KOVA Parameters"));
        // The slot holds a BoundView pointer. The cast brings both sides to that type, so the
        // comparison is between addresses of the same base part.
        QCOMPARE(theApp().View(WindowSlot::KovaParameters), static_cast<BoundView*>(&v));
    }

    void kovaCheckBoxesFollowTheirRules() {
        CKovaView& v = Open<CKovaView>(WindowSlot::KovaParameters);
        CVantrelApp& app = theApp();
        // click() emits clicked as a user's press does, so the settings are read and the rule
        // runs. setChecked() would change the box without that signal.
        v.m_custom->click(); // Custom on: Easy and Sound off
        QVERIFY(!v.m_easy->isChecked() && v.m_custom->isChecked());
        QVERIFY(v.m_max_frame_size->isEnabled() && !v.m_frame_rate->isEnabled());
        QCOMPARE(app.m_easy, 0);
        // Both Custom flags are 1 here because the click itself read the box. Where a rule moves
        // the box, as below, only m_custom_shown is checked until SyncParameters has read the form
        // again.
        QCOMPARE(app.m_custom, 1);
        QCOMPARE(app.m_custom_shown, 1);

        v.m_sound->click(); // Sound with Easy off: Easy on, Custom off
        QVERIFY(v.m_easy->isChecked() && !v.m_custom->isChecked() && v.m_sound->isChecked());
        QVERIFY(v.m_frequency[1]->isEnabled() && v.m_stereo[0]->isEnabled() &&
                v.m_channels->isEnabled() && !v.m_size_unit->isEnabled());
        QCOMPARE(app.m_sound, 1);
        QCOMPARE(app.m_custom_shown, 0);

        v.m_easy->click(); // Easy off: Sound off too
        QVERIFY(!v.m_easy->isChecked() && !v.m_sound->isChecked() && v.m_custom->isChecked());
        QCOMPARE(app.m_sound, 0);
        // The next reading puts the box's state into both flags.
        app.SyncParameters(true);
        QCOMPARE(app.m_custom, 1);
        QCOMPARE(app.m_custom_shown, 1);
    }

    void kovaFieldsAreReadInOrder() {
        CKovaView& v = Open<CKovaView>(WindowSlot::KovaParameters);
        CVantrelApp& app = theApp();
        // Custom comes first because it enables the size field, and a disabled widget cannot take
        // the focus that is checked below.
        v.m_custom->click();
        v.m_frame_rate->setCurrentIndex(v.m_frame_rate->findText("25 fps"));
        v.m_image_version->setCurrentIndex(1);
        // Digits followed by a letter are refused as a whole, not read as 12, so the setting keeps
        // its default of 5.
        v.m_max_frame_size->setText("12x");
        v.m_size_unit->setCurrentIndex(v.m_size_unit->findText("(bytes)"));
        // The channels come after the frame size in the exchange order. This choice stays in the
        // form only, and the setting is still 1ch after the refusal.
        v.m_channels->setCurrentIndex(v.m_channels->findText("4ch"));
        app.SyncParameters(true); // as every job start does
        // The fields before the refused one are taken, it and those after are not.
        QCOMPARE(m_test->Modal().boxes, std::vector<std::string>{CDataExchange::kNotAnInteger});
        QCOMPARE(m_test->Modal().titles, std::vector<std::string>{"Vantrel"});
        QCOMPARE(app.m_frame_rate, std::string("25 fps"));
        QCOMPARE(app.m_image_version, 1);
        QCOMPARE(app.m_size_unit, std::string("(bytes)"));
        QCOMPARE(app.m_max_frame_size, 5);
        QCOMPARE(app.m_channels, std::string("1ch"));
        QCOMPARE(v.focusWidget(), static_cast<QWidget*>(v.m_max_frame_size));

        // A negative limit is refused before the writers take it unsigned.
        m_test->Modal().boxes.clear();
        v.m_max_frame_size->setText("-3");
        app.SyncParameters(true);
        // -3 is a proper integer, so it gets past the number check and fails the range check,
        // which has its own message.
        QCOMPARE(m_test->Modal().boxes,
                 std::vector<std::string>{CDataExchange::IntRangeMessage(0, 2147483647)});
        QCOMPARE(app.m_max_frame_size, 5);

        // Closing reads the form once more.
        v.m_max_frame_size->setText("7");
        // This reading meets no refused field, so it also takes the 4ch that has been waiting in
        // the form since the first attempt.
        QVERIFY(theApp().Frame(WindowSlot::KovaParameters)->close());
        QCOMPARE(app.m_max_frame_size, 7);
        QCOMPARE(app.m_channels, std::string("4ch"));
        // The unit was already read as (bytes), so the limit is the typed 7 itself.
        QCOMPARE(app.MaxFrameBytes(), 7u);
        // Reopened, it shows the settings as they were left.
        CKovaView& again = Open<CKovaView>(WindowSlot::KovaParameters);
        QCOMPARE(again.m_max_frame_size->text(), QStringLiteral("7"));
        QVERIFY(again.m_custom->isChecked());
    }

    void xaWindowSetsTheXaTargets() {
        CXaView& v = Open<CXaView>(WindowSlot::XaParameters);
        QCOMPARE(theApp().Frame(WindowSlot::XaParameters)->windowTitle(),
                 QStringLiteral("XA Parameters"));
        QVERIFY(v.m_frequency[0]->isChecked() && v.m_mono[0]->isChecked());
        v.m_frequency[1]->click();
        v.m_mono[1]->click();
        QVERIFY(v.m_frequency[1]->isChecked() && v.m_mono[1]->isChecked());
        QVERIFY(!v.m_frequency[0]->isChecked());
        QVERIFY(theApp().Frame(WindowSlot::XaParameters)->close());
        // The choice is checked where it takes effect: the second button of each group gives a new
        // XA file object 18900 Hz and one channel. The unique_ptr takes ownership of the returned
        // object.
        const std::unique_ptr<CMovBase> xa{OpenSoundFile("x.xa", "xa", "w")};
        QCOMPARE(xa->GetSampleRate(), 18900u);
        QCOMPARE(xa->GetChannels(), std::int16_t{1});
    }

    void qMatrixCellsSwitchAndDefault() {
        CQmtxView& v = Open<CQmtxView>(WindowSlot::QMatrix);
        CVantrelApp& app = theApp();
        QCOMPARE(theApp().Frame(WindowSlot::QMatrix)->windowTitle(),
                 QStringLiteral("KOVA Parameter - Q Matrix"));
        // Ids run down the columns: 392 is row 1 of column 0, byte 8.
        QCOMPARE(v.EditOfId(392)->text().toInt(), int{KovaDefaultQMatrix[8]});
        // 399 is 391 + 8, the top of the second column: row 0, column 1, byte 1.
        QCOMPARE(v.EditOfId(399)->text().toInt(), int{KovaDefaultQMatrix[1]});
        // The placement on the form has to match the ids: 392 lies below 391, and 399 to its
        // right.
        QVERIFY(v.EditOfId(392)->geometry().top() > v.EditOfId(391)->geometry().top());
        QVERIFY(v.EditOfId(399)->geometry().left() > v.EditOfId(391)->geometry().left());
        QVERIFY(v.m_component[0]->isChecked());

        for (QLineEdit* cell : v.m_cells)
            cell->setText("40");
        // One cell differs from the rest, so a value stored under the wrong index would show up in
        // the checks on byte 8.
        v.EditOfId(392)->setText("41");
        v.m_component[1]->click(); // Cb, Cr: the typed Y values are kept
        QCOMPARE(app.m_q_edit_is_luma, 0);
        QCOMPARE(app.m_q_luma[8], std::uint8_t{41});
        QCOMPARE(v.EditOfId(392)->text().toInt(), int{KovaDefaultQMatrix[8]});
        for (QLineEdit* cell : v.m_cells)
            cell->setText("60");
        // The typed 60s are thrown away. Going back to Y afterwards shows that the luma values
        // were not touched.
        v.m_set_default->click(); // replaces only the chroma matrix
        QVERIFY(std::ranges::equal(app.m_q_chroma, KovaDefaultQMatrix));
        QCOMPARE(v.m_cells[0]->text().toInt(), int{KovaDefaultQMatrix[0]});
        v.m_component[0]->click();
        QCOMPARE(v.EditOfId(392)->text(), QStringLiteral("41"));
        QCOMPARE(v.m_cells[0]->text(), QStringLiteral("40"));
        v.m_component[0]->click(); // Y again: nothing changes
        QCOMPARE(v.EditOfId(392)->text(), QStringLiteral("41"));

        // Closing keeps what was typed; the next job loads it into the codec.
        v.EditOfId(393)->setText("42");
        QVERIFY(theApp().Frame(WindowSlot::QMatrix)->close());
        // Id 393 is row 2 of column 0, so byte 8 * 2 + 0 = 16. Closing only has to fill the edit
        // buffer; the codec gets the value from the SyncParameters call after it.
        QCOMPARE(app.m_q_edit[16], std::uint8_t{42});
        app.SyncParameters(true);
        KovaTables tables;
        KovaGetTables(&tables);
        QCOMPARE(tables.lumaQ[16], std::uint8_t{42});
        // The 41 was typed before two component switches and a default, and still reaches the
        // codec.
        QCOMPARE(tables.lumaQ[8], std::uint8_t{41});
    }

    // 0, 256 and a non-number are refused with the framework's messages; the switch does not happen
    // while a cell is refused, so nothing typed is lost.
    void qValuesOutsideTheRangeAreRefused() {
        CQmtxView& v = Open<CQmtxView>(WindowSlot::QMatrix);
        CVantrelApp& app = theApp();
        const std::string range = CDataExchange::IntRangeMessage(kQMin, kQMax);
        // The list needs one common pair type, so the constant is wrapped in std::string to match
        // range. A non-number fails the number check and gets a different message from the two
        // values that fail the range.
        for (auto [value, message] :
             {std::pair{"0", range}, std::pair{"256", range},
              std::pair{"x", std::string(CDataExchange::kNotAPositiveInteger)}}) {
            m_test->Modal().boxes.clear();
            v.m_cells[5]->setText(value);
            // A good value after the bad one shows that the form is not reloaded: the 77 has to
            // stay in its cell though the exchange stopped before it.
            v.m_cells[6]->setText("77");
            v.m_component[1]->click();
            QCOMPARE(m_test->Modal().boxes.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(m_test->Modal().boxes[0]),
                     QString::fromStdString(message));
            // The click had already moved the radio button to the second component, so the refusal
            // has to move it back to the one still shown.
            QVERIFY(v.m_component[0]->isChecked());
            QCOMPARE(app.m_q_edit_is_luma, 1);
            QCOMPARE(v.m_cells[6]->text(), QStringLiteral("77"));
            QCOMPARE(app.m_q_edit[5], KovaDefaultQMatrix[5]);
            QCOMPARE(v.focusWidget(), static_cast<QWidget*>(v.m_cells[5]));
        }
        // 255 is the largest value accepted. With the bad cell corrected, the same click goes
        // through and stores the 77 as well.
        v.m_cells[5]->setText("255");
        v.m_component[1]->click();
        QCOMPARE(app.m_q_luma[5], std::uint8_t{255});
        QCOMPARE(app.m_q_luma[6], std::uint8_t{77});
    }

private:
    // Opens a window through the desktop's own command and returns its view. View has to be the
    // class that the slot's window holds, because qobject_cast gives null for another type and the
    // result is dereferenced. Slots other than the first two open the Q matrix.
    template <class View> View& Open(WindowSlot slot) {
        switch (slot) {
        case WindowSlot::KovaParameters:
            m_test->Desktop().OnKovaParameters();
            break;
        case WindowSlot::XaParameters:
            m_test->Desktop().OnXaParameters();
            break;
        default:
            m_test->Desktop().OnQMatrix();
            break;
        }
        return *qobject_cast<View*>(theApp().Frame(slot)->widget());
    }

    std::unique_ptr<TestDesktop> m_test;
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(ParamWindowsTest)
#include "param_windows_test.moc"

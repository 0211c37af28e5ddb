// The text viewer as a widget: scroll bars, highlight, ScrollToLine and tabs.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "desktop/text_view/view_file.h"

namespace {

// Writes numbered lines to a file, shows it in a CViewFile inside a visible parent, and checks
// scroll bars, colours and text widths. Viewer does the setup for the tests, while the scroll bars
// are driven with triggerAction as a user's click would drive them. Results are read from the
// view, from its pager, or from pixels of a grabbed image. ScrollToLine and SetHighlight take file
// lines, whereas TopLine and the vertical scroll bar count rows; the two differ once a line is
// split.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        text +=
            "line " + std::string(3 - std::min<std::size_t>(number.size(), 3), '0') + number + "\n";
    }
    return text;
}

} // namespace

class ViewFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // QTEST_MAIN creates the QApplication before the test object, which this member relies on: a
    // QWidget cannot be built without one.
    QWidget m_parent;

    // The viewer gets its file before Create. The caller owns it, so it is destroyed at the end of
    // the test while m_parent lives on.
    std::unique_ptr<CViewFile> Viewer(const std::string& bytes, QSize size = {400, 300}) {
        const QString path = m_dir.filePath(QString("v%1.txt").arg(++m_files));
        std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        auto viewer = std::make_unique<CViewFile>();
        viewer->SetFile(path.toLocal8Bit().constData());
        viewer->Create(QRect(QPoint(5, 5), size), &m_parent);
        return viewer;
    }

    // Colour of the background at the right end of a drawn row.
    static QColor RowBackground(CViewFile& viewer, int row) {
        const QImage image = viewer.viewport()->grab().toImage();
        // The row counts from the top of the view, not of the file. The sample lies near the right
        // edge, where the short test lines leave no text.
        return image.pixelColor(image.width() - 2, row * viewer.LineHeight() + 1);
    }

    // Gives each viewer a file name of its own, so two viewers in one test do not share a file.
    int m_files = 0;

private slots:
    void initTestCase() {
        m_parent.resize(800, 900);
        m_parent.show();
    }

    void scrollBarsFollowTheFile() {
        auto lines120 = Viewer(NumberedLines(120));
        QCOMPARE(lines120->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(lines120->verticalScrollBar()->minimum(), 0);
        // The last line can be scrolled to the top, so the range ends at 120 - 1 whatever the page
        // size.
        QCOMPARE(lines120->verticalScrollBar()->maximum(), 119);
        QCOMPARE(lines120->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Whole rows count: a row cut off by the lower edge is not part of the page.
        QCOMPARE(lines120->Page(), lines120->viewport()->height() / lines120->LineHeight());

        QCOMPARE(Viewer("one line")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Viewer("")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto missing = std::make_unique<CViewFile>();
        QVERIFY(!missing->SetFile(m_dir.filePath("absent").toLocal8Bit().constData()));
        // The window can be created even though its file could not be opened.
        QVERIFY(missing->Create(QRect(0, 0, 200, 100), &m_parent));
        QCOMPARE(missing->Pager().Rows(), 0);
    }

    void scrollToLine() {
        auto viewer = Viewer(NumberedLines(400));
        QVERIFY(viewer->ScrollToLine(250));
        QCOMPARE(viewer->TopLine(), 250);
        QCOMPARE(viewer->verticalScrollBar()->value(), 250);
        QCOMPARE(viewer->Pager().Block(), 5);
        viewer->ScrollToLine(1000);
        QCOMPARE(viewer->TopLine(), 399);
        // The rest of the window below the last line is white.
        QCOMPARE(RowBackground(*viewer, 3), QColor(Qt::white));
        viewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        // A page step moves by the number of whole rows, and the single step after it by one.
        QCOMPARE(viewer->TopLine(), 399 - viewer->Page());
        viewer->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(viewer->TopLine(), 400 - viewer->Page());
    }

    // A window taller than two blocks still draws the right lines.
    void tallWindow() {
        // The line height is known once the viewer exists, so it starts at height 0 and is resized
        // to 130 lines afterwards.
        auto viewer = Viewer(NumberedLines(400), {400, 0});
        viewer->resize(400, viewer->LineHeight() * 130);
        QVERIFY(viewer->Page() > 100);
        viewer->ScrollToLine(170);
        // One past the last whole row, so this is the row that the lower edge may cut. From row
        // 170 that lies more than two blocks of 50 on.
        const int last = viewer->TopLine() + viewer->Page();
        QCOMPARE(viewer->Pager().Row(last).fileLine, last);
    }

    void highlightRange() {
        auto viewer = Viewer(NumberedLines(60));
        const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
        viewer->SetHighlight(10, 12);
        viewer->ScrollToLine(11);
        QCOMPARE(RowBackground(*viewer, 0), highlight); // line 11
        QCOMPARE(RowBackground(*viewer, 1), highlight); // line 12
        QCOMPARE(RowBackground(*viewer, 2), QColor(Qt::white));
        viewer->SetHighlight(13, 12); // first past last: nothing
        for (int row = 0; row < 5; ++row)
            QCOMPARE(RowBackground(*viewer, row), QColor(Qt::white));
        viewer->SetHighlight(12, 12);
        viewer->ClearHighlight();
        QCOMPARE(viewer->HighlightFirst(), -1);
        QCOMPARE(RowBackground(*viewer, 1), QColor(Qt::white));
    }

    // Highlights name file lines, also after a line that takes several rows.
    void highlightAfterSplitLine() {
        auto viewer = Viewer(std::string(3000, 'w') + "\nnext\nafter\n");
        viewer->SetHighlight(1, 1);
        viewer->ScrollToLine(1);
        QCOMPARE(viewer->TopLine(), 3);
        QCOMPARE(viewer->Pager().Row(3).text, std::string("next"));
        QCOMPARE(RowBackground(*viewer, 0), QGuiApplication::palette().color(QPalette::Highlight));
        QCOMPARE(RowBackground(*viewer, 1), QColor(Qt::white));
    }

    // Tabs expand to stops every four average character widths; in the fixed
    // font that is every fourth column.
    void tabStops() {
        auto viewer = Viewer("x");
        const int stop = viewer->RowWidth("    ");
        QVERIFY(stop > 0);
        // Stop i may be off by i + 1 pixels, since a rounding error in the average character width
        // adds up from stop to stop.
        for (int i = 0; i < kViewFileTabStops; ++i)
            QVERIFY(std::abs(viewer->TabStops()[static_cast<std::size_t>(i)] - (i + 1) * stop) <=
                    i + 1);
        QCOMPARE(viewer->RowWidth("\tx"), viewer->RowWidth("    x"));
        QCOMPARE(viewer->RowWidth("\t\tx"), viewer->RowWidth("        x"));
        // Five characters reach column 5 and the next stop is 8, so the tab is worth three spaces.
        QCOMPARE(viewer->RowWidth("abcde\tx"), viewer->RowWidth("abcde   x"));
        // Text ending exactly on a stop moves on to the next one, from column 4 to 8, so a tab is
        // never empty.
        QCOMPARE(viewer->RowWidth("abcd\tx"), viewer->RowWidth("abcd    x"));
        QCOMPARE(viewer->RowWidth(std::string(50, 'y') + "\tx"),
                 viewer->RowWidth(std::string(52, 'y') + "x"));
    }

    void wideLineScrollsAcross() {
        auto viewer = Viewer(std::string(300, 'm') + "\nshort\n");
        QCOMPARE(viewer->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const int clientWidth = viewer->viewport()->width();
        // Widest is in pixels here, and the range is the part of the widest row that does not fit.
        const int range = viewer->Pager().Widest() - clientWidth;
        QCOMPARE(viewer->horizontalScrollBar()->maximum(), range);
        viewer->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // A page is one client width, cut to the range when less than that remains.
        QCOMPARE(viewer->XPos(), std::min(clientWidth, range));
        viewer->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(viewer->XPos(), std::min(clientWidth, range) - viewer->CharWidth());
    }
};

QTEST_MAIN(ViewFileTest)
#include "view_file_test.moc"

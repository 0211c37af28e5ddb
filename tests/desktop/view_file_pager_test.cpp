// The text viewer's index and cache, driven without a widget: rows are measured
// by their byte count.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "desktop/text_view/view_file_pager.h"

namespace {

std::string NumberedLine(int i) {
    const std::string number = std::to_string(i);
    return "line " + std::string(3 - std::min<std::size_t>(number.size(), 3), '0') + number;
}

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += NumberedLine(i) + "\n";
    return text;
}

// Makes widths predictable: a numbered line below 1000 measures 8, and a full row measures
// kViewFileRowBytes.
int ByteWidth(std::string_view row) {
    return static_cast<int>(row.size());
}

} // namespace

class ViewFilePagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Binary mode keeps the bytes as given, so offsets and carriage returns can be worked out from
    // the string.
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = m_dir.filePath(name).toStdString();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    void Open(ViewFilePager& pager, const std::string& path, int visible = 10) {
        QVERIFY(pager.SetFile(path));
        pager.SetVisible(visible);
        pager.BuildLineIndex(ByteWidth);
    }

    // Every row a paint would draw holds its own line.
    static bool ViewHolds(const ViewFilePager& pager) {
        // Rows past the end are not drawn: with 400 rows and the top at 399, a ten-row window
        // checks row 399 alone.
        const int end = std::min(pager.Top() + pager.Visible(), pager.Rows());
        for (int row = pager.Top(); row < end; ++row)
            if (pager.Row(row).text != NumberedLine(row) || pager.Row(row).fileLine != row)
                return false;
        return true;
    }

private slots:
    void indexOf120Lines() {
        ViewFilePager pager;
        Open(pager, Write("120.txt", NumberedLines(120)));
        QCOMPARE(pager.Rows(), 120);
        QCOMPARE(pager.Widest(), 8);
        // One entry for each 50 rows: 120 rows give entries for rows 0, 50 and 100, and a line
        // takes 9 bytes with its newline.
        QCOMPARE(pager.IndexEntries(), std::size_t{3});
        QCOMPARE(pager.IndexOffset(0), 0);
        QCOMPARE(pager.IndexOffset(1), 50 * 9);
        QCOMPARE(pager.IndexOffset(2), 100 * 9);
        // Blocks 0 and 1 are cached from the start.
        QCOMPARE(pager.Row(0).text, NumberedLine(0));
        QCOMPARE(pager.Row(99).text, NumberedLine(99));
        QCOMPARE(pager.Block(), 0);
        // The blocks are 0 to 2, so 3 is the first number past the end.
        QVERIFY(!pager.LoadBlock(3));
        QVERIFY(!pager.LoadBlock(-1));
    }

    void scrollingDownLoadsTheNextBlockIntoTheFreedHalf() {
        ViewFilePager pager;
        Open(pager, Write("400.txt", NumberedLines(400)));
        // At top 90 the ten visible rows end at 99, the last row of block 1, so the two cached
        // blocks still cover the view.
        for (int top = 1; top <= 90; ++top)
            pager.MoveTo(top);
        QCOMPARE(pager.BlockReads(), 0);
        pager.MoveTo(91); // the last visible row reaches line 100
        QCOMPARE(pager.BlockReads(), 1);
        QCOMPARE(pager.Block(), 1);
        // Line 100 took entry 0, where line 0 was.
        QCOMPARE(pager.Row(0).text, NumberedLine(100));
        QVERIFY(ViewHolds(pager));
        // Rows 90 to 99 are in block 1, which stayed when block 2 replaced block 0.
        pager.MoveTo(90); // back up one line: still cached
        QCOMPARE(pager.BlockReads(), 1);
    }

    void jumpLoadsTwoBlocks() {
        ViewFilePager pager;
        Open(pager, Write("400.txt", NumberedLines(400)));
        // MoveTo returns the old top minus the new one, here 0 - 250.
        QCOMPARE(pager.MoveTo(250), -250);
        QCOMPARE(pager.Block(), 5);
        // Rows 250 to 259 lie in block 5. Neither it nor block 6 was cached, so both are read.
        QCOMPARE(pager.BlockReads(), 2);
        QVERIFY(ViewHolds(pager));
        QCOMPARE(pager.MoveTo(250), 0);
        QCOMPARE(pager.BlockReads(), 2);
    }

    void movesAreLimitedToTheRows() {
        ViewFilePager pager;
        Open(pager, Write("400.txt", NumberedLines(400)));
        pager.MoveTo(5000);
        // The last row may stand at the top, so the limit is 400 - 1 and not a page less.
        QCOMPARE(pager.Top(), 399);
        QVERIFY(ViewHolds(pager));
        pager.MoveTo(-7);
        QCOMPARE(pager.Top(), 0);
        QVERIFY(ViewHolds(pager));
    }

    // Any window height, any sequence of moves: the rows drawn are the right ones.
    void anyHeightShowsTheRightRows() {
        ViewFilePager pager;
        Open(pager, Write("1000.txt", NumberedLines(1000)));
        // The fixed seed gives the same moves on each run, so a step named in a failure can be
        // repeated.
        std::mt19937 random(19);
        for (int step = 0; step < 400; ++step) {
            if (step % 20 == 0)
                pager.SetVisible(1 + static_cast<int>(random() % 180));
            const int kind = static_cast<int>(random() % 4);
            const int top = pager.Top();
            const int page = pager.Visible() - 1;
            // Targets may run past both ends: a step up from row 0 asks for -1, and a random jump
            // can ask for 1099 in a file of 1000 rows.
            const int target = kind == 0   ? top + 1
                               : kind == 1 ? top - 1
                               : kind == 2 ? top + (random() % 2 ? page : -page)
                                           : static_cast<int>(random() % 1100);
            // Taken after SetVisible, so reads caused by a new height are not charged to the move.
            const int reads = pager.BlockReads();
            pager.MoveTo(target);
            // Up to 50 rows touch at most two blocks, such as rows 49 to 98 in blocks 0 and 1, so
            // a single step may need one new block but not two.
            if (kind < 2 && pager.Visible() <= 50)
                QVERIFY(pager.BlockReads() - reads <= 1);
            QVERIFY2(ViewHolds(pager), qPrintable(QString("step %1 top %2 visible %3")
                                                      .arg(step)
                                                      .arg(pager.Top())
                                                      .arg(pager.Visible())));
        }
        QVERIFY(pager.CachedBlocks() >= 2);
    }

    void emptyAndOneLineFiles() {
        ViewFilePager empty;
        Open(empty, Write("empty.txt", ""));
        QCOMPARE(empty.Rows(), 0);
        // The index keeps an entry even when there is no row for it to point to.
        QCOMPARE(empty.IndexEntries(), std::size_t{1});
        QCOMPARE(empty.MoveTo(3), 0);

        ViewFilePager one;
        Open(one, Write("one.txt", "only"));
        // The last line counts without a closing newline.
        QCOMPARE(one.Rows(), 1);
        QCOMPARE(one.Row(0).text, std::string("only"));
    }

    void missingFileShowsNothing() {
        ViewFilePager pager;
        QVERIFY(!pager.SetFile(m_dir.filePath("absent.txt").toStdString()));
        // Indexing after a failed SetFile leaves the pager empty, and RowOfLine then answers 0 for
        // any line asked.
        pager.BuildLineIndex(ByteWidth);
        QCOMPARE(pager.Rows(), 0);
        QCOMPARE(pager.RowOfLine(4), 0);
    }

    void carriageReturns() {
        ViewFilePager pager;
        Open(pager, Write("cr.txt", "a\r\nb\rc\n\r\n"));
        // A CR before LF belongs to the line end and is dropped, while the CR between b and c is
        // text. The last CR LF ends an empty third line and starts no fourth.
        QCOMPARE(pager.Rows(), 3);
        QCOMPARE(pager.Row(0).text, std::string("a"));
        QCOMPARE(pager.Row(1).text, std::string("b\rc"));
        QCOMPARE(pager.Row(2).text, std::string());
    }

    // A line longer than a row continues on the next rows; the index and the
    // blocks split it alike, and file lines still find their rows.
    void longLinesAreSplitAlike() {
        const std::string full(kViewFileRowBytes, 'b');
        // The second full line ends in CR LF exactly at the row limit, and its CR must not spill
        // into a row of its own. The CR after the c's is text, so it does.
        const std::string text = std::string(2500, 'a') + "\nshort\n" + full + "\n" + full +
                                 "\r\n" + std::string(kViewFileRowBytes, 'c') + "\rd\nend";
        ViewFilePager pager;
        Open(pager, Write("long.txt", text));
        // 2500 bytes take three rows; a line of exactly one row's bytes takes one.
        QCOMPARE(pager.Rows(), 9);
        QCOMPARE(pager.Widest(), static_cast<int>(kViewFileRowBytes));
        const int lines[] = {0, 0, 0, 1, 2, 3, 4, 4, 5};
        for (int row = 0; row < 9; ++row)
            QCOMPARE(pager.Row(row).fileLine, lines[row]);
        QCOMPARE(pager.Row(2).text, std::string(2500 - 2 * kViewFileRowBytes, 'a'));
        QCOMPARE(pager.Row(4).text, full);
        QCOMPARE(pager.Row(5).text, full);
        QCOMPARE(pager.Row(7).text, std::string("\rd")); // a lone CR starts the next row
        const int firstRows[] = {0, 3, 4, 5, 6, 8, 9};
        for (int line = 0; line < 7; ++line)
            QCOMPARE(pager.RowOfLine(line), firstRows[line]);
    }

    // A line that spans whole blocks: the index entry after it starts inside it.
    void lineAcrossBlocks() {
        std::string text = std::string(60 * kViewFileRowBytes + 10, 'x') + "\n";
        for (int i = 0; i < 100; ++i)
            text += NumberedLine(i) + "\n";
        ViewFilePager pager;
        Open(pager, Write("wide.txt", text));
        QCOMPARE(pager.Rows(), 161);
        QCOMPARE(pager.RowOfLine(1), 61);
        QCOMPARE(pager.RowOfLine(60), 120);
        pager.MoveTo(pager.RowOfLine(60));
        QCOMPARE(pager.Row(120).text, NumberedLine(59));
        QCOMPARE(pager.Row(120).fileLine, 60);
    }

    // Offsets past 4 GiB: a sparse file whose last lines lie beyond 32 bits.
    void offsetsBeyondFourGiB() {
        const std::string path = m_dir.filePath("huge.txt").toStdString();
        const long long hole = (4LL << 30) + 123;
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            QVERIFY(f);
            std::fputs("first\n", f);
            QCOMPARE(::fseeko(f, hole, SEEK_SET), 0);
            const std::string tail = "\n" + NumberedLines(120);
            std::fwrite(tail.data(), 1, tail.size(), f);
            std::fclose(f);
        }
        ViewFilePager pager;
        Open(pager, path);
        // The tail has 120 rows and entries come every 50, so the last entry must lie in the tail.
        QVERIFY(pager.IndexOffset(pager.IndexEntries() - 1) > (4LL << 30));
        // Line 0 "first", line 1 the hole's zeros (and nothing else), then the tail.
        const int row = pager.RowOfLine(2 + 110);
        pager.MoveTo(row);
        QCOMPARE(pager.Row(row).text, NumberedLine(110));
        QCOMPARE(pager.Row(row).fileLine, 112);
        QCOMPARE(pager.Rows(), row + 10);
    }
};

// The pager draws nothing, so no application object is created.
QTEST_APPLESS_MAIN(ViewFilePagerTest)
#include "view_file_pager_test.moc"

#include "desktop/main_frame/window_arrangement.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <cmath>

std::vector<QRect> GridTile(int n, QSize area) {
    std::vector<QRect> cells;
    if (n <= 0)
        return cells;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + columns - 1) / columns;
    const int width = area.width() / columns, height = area.height() / rows;
    for (int i = 0; i < n; ++i) {
        const int column = i % columns, row = i / columns;
        // The last column and row take what the division left over.
        const int w = column == columns - 1 ? area.width() - column * width : width;
        const int h = row == rows - 1 ? area.height() - row * height : height;
        cells.emplace_back(column * width, row * height, w, h);
    }
    return cells;
}

std::vector<QPoint> FlowTile(std::span<const QSize> sizes, QSize area, int step) {
    std::vector<QPoint> places(sizes.size());
    std::vector<int> rowOf(sizes.size());
    std::vector<int> naturalTops{0};
    int x = 0, rowHeight = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // A window that is wider than the room left starts a row; one wider than
        // the whole area stands alone in its row.
        if (x > 0 && x + sizes[i].width() > area.width()) {
            naturalTops.push_back(naturalTops.back() + rowHeight);
            x = rowHeight = 0;
        }
        places[i].setX(x);
        rowOf[i] = static_cast<int>(naturalTops.size()) - 1;
        x += sizes[i].width();
        rowHeight = std::max(rowHeight, sizes[i].height());
    }
    const int lastTop = naturalTops.back();
    // Rows that pass the bottom are drawn closer so that the last one ends there,
    // but never closer than a title bar, and none starts below the area.
    double scale = 1.0;
    if (lastTop > 0 && lastTop + rowHeight > area.height())
        scale = std::max(area.height() - rowHeight, 0) / static_cast<double>(lastTop);
    const int lowest = std::max(area.height() - step, 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int row = rowOf[i];
        const int top = std::max(static_cast<int>(naturalTops[row] * scale), row * step);
        places[i].setY(std::min(top, lowest));
    }
    return places;
}

std::vector<QPoint> CascadePositions(int n, QSize area, int step) {
    std::vector<QPoint> places;
    if (n <= 0)
        return places;
    step = std::max(step, 1);
    // How many fit before a title bar would leave the area at its bottom or right.
    const int fit =
        std::max(1, std::min((area.height() - step) / step, (area.width() - step) / step) + 1);
    for (int i = 0; i < n; ++i)
        places.emplace_back((i % fit) * step, (i % fit) * step);
    return places;
}

namespace {

// The windows to arrange, in the order they were made; maximized ones restored.
QList<QMdiSubWindow*> Arranged(QMdiArea& area) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden() || sub->isMinimized())
            continue;
        if (sub->isMaximized())
            sub->showNormal();
        windows.push_back(sub);
    }
    return windows;
}

bool Resizable(const QWidget* window) {
    return window->minimumSize() != window->maximumSize();
}

int TitleBarHeight(const QMdiSubWindow& sub) {
    QStyleOptionTitleBar option;
    option.initFrom(&sub);
    return sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &sub);
}

// Later windows go above earlier ones: each covers only the ones before it.
void StackInOrder(const QList<QMdiSubWindow*>& windows) {
    for (QMdiSubWindow* sub : windows)
        sub->raise();
}

} // namespace

void TileSubWindows(QMdiArea& area) {
    const QList<QMdiSubWindow*> windows = Arranged(area);
    if (windows.isEmpty())
        return;
    const QSize room = area.viewport()->size();
    if (std::all_of(windows.begin(), windows.end(), Resizable)) {
        const std::vector<QRect> cells = GridTile(static_cast<int>(windows.size()), room);
        for (qsizetype i = 0; i < windows.size(); ++i)
            windows[i]->setGeometry(cells[static_cast<std::size_t>(i)]);
    } else {
        std::vector<QSize> sizes;
        for (QMdiSubWindow* sub : windows)
            sizes.push_back(sub->size());
        const std::vector<QPoint> places = FlowTile(sizes, room, TitleBarHeight(*windows.front()));
        for (qsizetype i = 0; i < windows.size(); ++i)
            windows[i]->move(places[static_cast<std::size_t>(i)]);
    }
    StackInOrder(windows);
}

void CascadeSubWindows(QMdiArea& area) {
    QList<QMdiSubWindow*> windows = Arranged(area);
    if (windows.isEmpty())
        return;
    if (QMdiSubWindow* current = area.currentSubWindow(); windows.removeOne(current))
        windows.push_back(current);
    const QSize room = area.viewport()->size();
    const std::vector<QPoint> places =
        CascadePositions(static_cast<int>(windows.size()), room, TitleBarHeight(*windows.front()));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows[i];
        const QPoint place = places[static_cast<std::size_t>(i)];
        sub->move(place);
        if (Resizable(sub))
            sub->resize(sub->size()
                            .boundedTo(room - QSize(place.x(), place.y()))
                            .expandedTo(sub->minimumSize()));
    }
    StackInOrder(windows);
}

#pragma once
// The Q Matrix window's layout and its component switch. The window edits one
// 64-byte table, m_q_edit, standing for the luma or the chroma matrix; switching
// the component stores the shown table back and shows the other one.

#include "app/vantrel_app.h"

inline constexpr int kQFirstEditId = 391;
inline constexpr int kQMin = 1;
inline constexpr int kQMax = 255;

// The edit of matrix row and column (0 to 7): ids run down the columns, so the
// window shows the matrix in its natural layout.
constexpr int QEditId(int row, int column) {
    return kQFirstEditId + 8 * column + row;
}
// The byte of m_q_edit that the edit shows (natural order, 8 * row + column).
constexpr int QCellOfEdit(int id) {
    const int n = id - kQFirstEditId;
    return 8 * (n % 8) + n / 8;
}

// Shows the luma (luma true) or the chroma table, storing the shown one back first
// when it is the other; runs after the form has been read. True when the shown
// table changed and the form must be shown again.
bool QShowComponent(CVantrelApp& app, bool luma);
// The built-in matrix into the shown table and the matrix it stands for.
void QSetDefault(CVantrelApp& app);

/*
 * Edits one table of 64 cells that stands for either of two matrices. The cells are bound to
 * m_q_edit, and a component button goes through Select, which reads the cells before
 * QShowComponent swaps tables and then shows the new one. m_q_edit_is_luma, not the marked button,
 * tells which table is on show.
 */
#include "desktop/params/qmtx_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/framework/data_exchange.h"
#include "desktop/framework/form_builder.h"
#include "desktop/params/qmtx_rules.h"

namespace {
constexpr int kFormWidth = 132;
constexpr int kFormHeight = 151;
constexpr int kCellWidth = 14;
constexpr int kColumnStep = 15;
constexpr int kRowStep = 14;
constexpr int kLeft = 6;
constexpr int kTop = 5;
} // namespace

CQmtxView::CQmtxView(const ViewContext& context)
    : CParamView(WindowSlot::QMatrix, "KOVA Parameter - Q Matrix", context) {
    const FormBuilder form(this, kFormWidth, kFormHeight);
    // Made in id order, so that the tab order runs down the columns as the ids do.
    for (int column = 0; column < 8; ++column)
        for (int row = 0; row < 8; ++row) {
            QLineEdit* edit =
                form.Edit(kLeft + kColumnStep * column, kTop + kRowStep * row, kCellWidth);
            edit->setObjectName(QString::number(QEditId(row, column)));
            // Ids run down columns but cells are stored by row: row 2, column 1 has id 391 + 8 + 2
            // = 401 and lands in cell 8 * 2 + 1 = 17.
            m_cells[static_cast<std::size_t>(QCellOfEdit(QEditId(row, column)))] = edit;
        }
    m_component = form.Radios({"Y", "Cb, Cr"}, 8, 122, 44, 122, 40);
    m_set_default = form.Button("Set Default Value", 8, 135, 80, 13);

    connect(m_component[0], &QAbstractButton::clicked, this, [this] { OnSelectY(); });
    connect(m_component[1], &QAbstractButton::clicked, this, [this] { OnSelectC(); });
    connect(m_set_default, &QPushButton::clicked, this, [this] { OnSetDefault(); });
}

QLineEdit* CQmtxView::EditOfId(int id) const {
    return m_cells[static_cast<std::size_t>(QCellOfEdit(id))];
}

void CQmtxView::DoDataExchange(CDataExchange& dx) {
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        dx.Int(m_cells[i], m_app.m_q_edit[i], kQMin, kQMax);
    dx.Radio(m_component, m_app.m_q_component);
}

void CQmtxView::Select(bool luma) {
    const bool shownIsLuma = m_app.m_q_edit_is_luma == 1;
    // Nothing is read when the wanted table is already shown. Otherwise the reading must succeed,
    // since QShowComponent stores m_q_edit back as it stands.
    if (shownIsLuma != luma && !UpdateData(true)) {
        // The refused cell keeps the focus; the table it belongs to stays shown.
        m_component[shownIsLuma ? 0 : 1]->setChecked(true);
        return;
    }
    if (QShowComponent(m_app, luma))
        UpdateData(false);
}

void CQmtxView::OnSelectY() {
    Select(true);
}

void CQmtxView::OnSelectC() {
    Select(false);
}

// Replaces the shown table and its matrix; the other component's matrix keeps its values.
void CQmtxView::OnSetDefault() {
    UpdateData(true);
    QSetDefault(m_app);
    UpdateData(false);
}

QWidget* MakeQmtxView(const ViewContext& context) {
    return new CQmtxView(context);
}

#pragma once
// The Q Matrix window: one 8 x 8 table of Q values (1 to 255), shown for the luma
// or the chroma matrix as the component buttons choose.

#include <array>

#include "desktop/params/param_view.h"

class QLineEdit;
class QPushButton;
class QAbstractButton;

class CQmtxView : public CParamView {
    Q_OBJECT
public:
    explicit CQmtxView(const ViewContext& context);

    void OnSetDefault();
    void OnSelectY();
    void OnSelectC();

    // The edit of control id (391 to 454).
    QLineEdit* EditOfId(int id) const;

    std::array<QLineEdit*, 64> m_cells; // by byte of the matrix, natural order
    std::array<QAbstractButton*, 2> m_component;
    QPushButton* m_set_default;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    // A switch whose reading fails stops, its value shown to be put right.
    void Select(bool luma);
};

QWidget* MakeQmtxView(const ViewContext& context);

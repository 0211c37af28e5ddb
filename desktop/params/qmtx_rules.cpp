/*
 * Moves whole tables between the edited copy and the two matrices, with m_q_edit_is_luma recording
 * which matrix the copy stands for.
 */
#include "desktop/params/qmtx_rules.h"

#include <algorithm>

#include "engine/q_matrix.h"

bool QShowComponent(CVantrelApp& app, bool luma) {
    const bool swap = (app.m_q_edit_is_luma == 1) != luma;
    if (swap) {
        (luma ? app.m_q_chroma : app.m_q_luma) = app.m_q_edit;
        // Must follow the store above, as it overwrites the edited values.
        app.m_q_edit = luma ? app.m_q_luma : app.m_q_chroma;
    }
    app.m_q_edit_is_luma = luma ? 1 : 0;
    return swap;
}

void QSetDefault(CVantrelApp& app) {
    std::ranges::copy(KovaDefaultQMatrix, app.m_q_edit.begin());
    std::ranges::copy(KovaDefaultQMatrix,
                      (app.m_q_edit_is_luma == 1 ? app.m_q_luma : app.m_q_chroma).begin());
}

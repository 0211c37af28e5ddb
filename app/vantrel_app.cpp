/*
 * Builds the settings object around the shared engine, seeds its Q matrices from the codec's
 * tables, and carries edits back through SyncParameters: open views first, then the edited matrix
 * into its luma or chroma copy, then both copies into the codec.
 */
#include "app/vantrel_app.h"

#include <algorithm>

#include "codec/kova_tables.h"
#include "engine/q_matrix.h"
#include "media/stream_mode.h"

CVantrelApp::CVantrelApp()
    : m_engine(Engine()), m_tmp_str(m_engine.m_tmp_str), m_tmp_xa(m_engine.m_tmp_xa) {
    KovaTables tables;
    KovaGetTables(&tables);
    std::ranges::copy(tables.lumaQ, m_q_luma.begin());
    std::ranges::copy(tables.chromaQ, m_q_chroma.begin());
    // Agrees with m_q_edit_is_luma starting at 1, so a first sync writes luma back onto luma.
    m_q_edit = m_q_luma;
    SetMediaSettings(this);
}

CVantrelApp::~CVantrelApp() {
    // Settings installed later by another object stay in place.
    if (&MediaSettings() == this)
        SetMediaSettings(nullptr);
}

CommandLineScan CVantrelApp::InitApplication(std::span<const std::string> words) {
    return ScanCommandLine(words, m_engine, StandardCommandLineOutput());
}

bool CVantrelApp::SyncParameters(bool save) {
    if (m_syncing)
        return false;
    bool accepted = true;
    {
        m_syncing = true;
        // Clears the flag even if a view throws; otherwise every later sync would be refused.
        const struct SyncEnd {
            bool& syncing;
            ~SyncEnd() { syncing = false; }
        } end{m_syncing};
        // A refusal does not end the loop: the remaining views still sync, and the matrices below
        // are still stored.
        for (BoundView* view : m_views)
            if (view && !view->UpdateData(save))
                accepted = false;
    }
    QMatrix& target = m_q_edit_is_luma == 1 ? m_q_luma : m_q_chroma;
    // Only the stored copy is raised; m_q_edit keeps its 0.
    std::ranges::transform(m_q_edit, target.begin(),
                           [](std::uint8_t q) { return q == 0 ? std::uint8_t{1} : q; });
    // A running job keeps the matrices it started with; the next job takes these.
    if (m_engine.m_jobs_running == 0)
        KovaLoadQMatrices(m_q_luma, m_q_chroma);
    return accepted;
}

std::uint32_t CVantrelApp::MaxFrameBytes() const {
    if (m_easy == 1) {
        CStreamMode mode;
        if (!mode.Set(Stream()))
            return 0;
        return std::uint32_t{mode.SectorsForNextFrame()} * kStrSectorPayload;
    }
    // A negative limit is no budget at all, not a huge one.
    return FrameSizeBytes(static_cast<std::uint32_t>(std::max(m_max_frame_size, 0)), m_size_unit);
}

CVantrelApp& theApp() {
    static CVantrelApp app;
    return app;
}

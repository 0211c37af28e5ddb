#include "app/vantrel_app.h"

#include <algorithm>
#include <limits>

#include "codec/kova_tables.h"
#include "engine/q_matrix.h"
#include "media/stream_mode.h"

CVantrelApp::CVantrelApp() : m_engine(Engine()) {
    KovaTables tables;
    KovaGetTables(&tables);
    std::ranges::copy(tables.lumaQ, m_q_luma.begin());
    std::ranges::copy(tables.chromaQ, m_q_chroma.begin());
    m_q_edit = m_q_luma;
    SetMediaSettings(this);
}

CVantrelApp::~CVantrelApp() {
    if (&MediaSettings() == this)
        SetMediaSettings(nullptr);
}

CommandLineScan CVantrelApp::InitApplication(std::span<const std::string> words) {
    return ScanCommandLine(words, m_engine, StandardCommandLineOutput());
}

bool CVantrelApp::SyncParameters(bool save) {
    for (BoundView* view : m_views)
        if (view)
            view->UpdateData(save);
    QMatrix& target = m_q_edit_is_luma == 1 ? m_q_luma : m_q_chroma;
    std::ranges::transform(m_q_edit, target.begin(),
                           [](std::uint8_t q) { return q == 0 ? std::uint8_t{1} : q; });
    KovaLoadQMatrices(m_q_luma, m_q_chroma);
    return true;
}

std::uint32_t CVantrelApp::MaxFrameBytes() const {
    if (m_easy == 1) {
        // A count past the 16-bit field is as refused as any other bad count.
        const int channels = ChannelCount();
        const auto channelField =
            channels > 0 && channels <= std::numeric_limits<std::uint16_t>::max()
                ? static_cast<std::uint16_t>(channels)
                : std::uint16_t{0};
        CStreamMode mode;
        if (!mode.Set(FramesPerSecond(), 0, m_leap_sector != 0, channelField, m_sound != 0,
                      m_speed == 0, m_frequency == 0, m_stereo == 0))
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

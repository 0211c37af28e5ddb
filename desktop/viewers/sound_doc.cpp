/*
 * Opening makes the source first and derives both texts from it, so the view reads finished
 * strings; Info asks the same source and keeps its defaults when there is none.
 */
#include "desktop/viewers/sound_doc.h"

#include "desktop/viewers/sound_properties.h"
#include "media/file_factory.h"
#include "media/format_table.h"

CSoundDoc::~CSoundDoc() = default;

bool CSoundDoc::OnOpenDocument(const std::string& path) {
    // The old source goes first, so a throw from OpenSoundFile leaves none.
    m_source.reset();
    std::string format;
    FormatOfFileName(path, format);
    m_source = OpenSoundFile(path, format, "r");
    m_frequency = SoundFrequencyText(m_source->GetSampleRate());
    m_channels = SoundChannelText(m_source->GetChannels());
    return true;
}

OpenDocumentInfo CSoundDoc::Info() const {
    OpenDocumentInfo info;
    info.kind = OpenDocumentInfo::Kind::Sound;
    if (m_source) {
        info.channels = m_source->GetChannels();
        info.sampleRate = m_source->GetSampleRate();
        info.bitsPerSample = m_source->GetBitsPerSample();
    }
    return info;
}

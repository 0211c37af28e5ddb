#pragma once
// A sound file open in the sound window: its source and the two texts shown of it.
// The source also answers the factories when the same raw PCM file is opened for a
// conversion, so they do not ask for its parameters again.

#include <memory>
#include <string>

#include "media/mov_base.h"
#include "platform/ui_services.h"

class CSoundDoc {
public:
    CSoundDoc() = default;
    virtual ~CSoundDoc();
    CSoundDoc(const CSoundDoc&) = delete;
    CSoundDoc& operator=(const CSoundDoc&) = delete;

    // Opens path by its extension; CFileException when no source can be made.
    void Load(const std::string& path);
    // A sound file has nothing to save: the file is left exactly as it is.
    bool Store() const { return true; }

    const std::string& FrequencyText() const { return m_frequency; }
    const std::string& ChannelText() const { return m_channels; }
    CMovBase* Source() const { return m_source.get(); }
    const std::string& PathName() const { return m_path; }
    // What the factories may take from this document: rate, channels and bits.
    OpenDocumentInfo Describe() const;

private:
    std::string m_frequency;
    std::string m_channels;
    std::unique_ptr<CMovBase> m_source;
    std::string m_path;
};

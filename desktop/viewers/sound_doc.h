#pragma once
// A sound file open in the sound window: its source and the two texts shown of it.
// The source also answers the factories when the same raw PCM file is opened for a
// conversion, so they do not ask for its parameters again.

#include <memory>
#include <string>

#include "desktop/framework/document.h"
#include "media/mov_base.h"

class CSoundDoc : public CDocument {
public:
    CSoundDoc() = default;
    ~CSoundDoc() override;

    // Opens path by its extension; CFileException when no source can be made.
    bool OnOpenDocument(const std::string& path) override;
    // A sound file has nothing to save: the file is left exactly as it is.
    bool OnSaveDocument(const std::string& /*path*/) override { return true; }
    // What the factories may take from this document: rate, channels and bits.
    OpenDocumentInfo Info() const override;

    const std::string& FrequencyText() const { return m_frequency; }
    const std::string& ChannelText() const { return m_channels; }
    CMovBase* Source() const { return m_source.get(); }

private:
    std::string m_frequency;
    std::string m_channels;
    std::unique_ptr<CMovBase> m_source;
};

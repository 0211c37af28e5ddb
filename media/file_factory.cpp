/*
 * Creates the reader or writer object for a format name and mode. MakeVideo and MakeSound choose
 * the class and gather what the file does not tell, from the settings, an open document or a
 * dialog. They return null for an unknown format or a refused size, and UsableOrThrow turns that,
 * or an object in the bad state, into CFileException. A video writer is finished with
 * CloseVideoFile before it is destroyed, so that the caller learns whether the last bytes were
 * written.
 */
#include "media/file_factory.h"

#include <memory>

#include "codec/xa_format.h"
#include "media/avi_file.h"
#include "media/bs_seq.h"
#include "media/format_table.h"
#include "media/media_settings.h"
#include "media/pcm_reader.h"
#include "media/prompts.h"
#include "media/rgb_seq.h"
#include "media/str_stream.h"
#include "media/tim_seq.h"
#include "media/wav_reader.h"
#include "media/xa_format.h"
#include "media/yuv_seq.h"
#include "platform/mmio.h"
#include "platform/reader_limits.h"
#include "platform/warning.h"

namespace {

bool IsRead(const std::string& mode) {
    // Only the first character counts, and an empty mode means writing.
    return !mode.empty() && mode[0] == 'r';
}

// Raw frame files do not record their size: take it from the open document of the
// same file, else ask. Anything under 16 pixels is refused.
bool RawFrameSize(const std::string& name, int& width, int& height) {
    auto doc = Ui().FindOpenDocument(name);
    // A document of the same name that holds sound has no frame size to offer, so the dialog is
    // used for it as well.
    if (doc && doc->kind == OpenDocumentInfo::Kind::Video) {
        width = static_cast<int>(doc->width);
        height = static_cast<int>(doc->height);
    } else {
        CWidthHeightDlg dlg(WarningOwner());
        dlg.DoModal();
        width = dlg.GetWidth();
        height = dlg.GetHeight();
    }
    // The test covers both sources of the size, so what the dialog holds after being closed is
    // checked too.
    if (width < 16 || height < 16) {
        ReportWarning("Too small image size\n");
        return false;
    }
    return true;
}

std::uint32_t Dimension(int v) {
    // A plain cast would turn -1 into 4294967295.
    return v < 0 ? 0u : static_cast<std::uint32_t>(v);
}

std::unique_ptr<CMovVideo> MakeVideo(const std::string& name, const std::string& format,
                                     const std::string& mode, int width, int height) {
    const bool reading = IsRead(mode);
    if (format == kFormatAvi) {
        if (reading)
            return std::make_unique<CAviFile>(name, mode);
        CAviParamDlg dlg(WarningOwner());
        // The result of DoModal can be ignored: a dialog closed without an accepted number leaves
        // the default of 15 in m_frameRate.
        dlg.DoModal();
        return std::make_unique<CAviFile>(name, Dimension(width), Dimension(height),
                                          dlg.m_frameRate);
    }
    if (format == kFormatRgb || format == kFormatYuv || format == kFormatBs) {
        if (reading && !RawFrameSize(name, width, height))
            return nullptr;
        // This is tested on the int values because the casts below keep only 16 bits: 65552 would
        // come out as 16. Unlike the lower bound in RawFrameSize, it holds for writing too.
        if (width > static_cast<int>(kMaxFrameSide) || height > static_cast<int>(kMaxFrameSide)) {
            ReportWarning("Too large image size\n");
            return nullptr;
        }
        const auto w = static_cast<std::uint16_t>(Dimension(width));
        const auto h = static_cast<std::uint16_t>(Dimension(height));
        if (format == kFormatRgb)
            return std::make_unique<CRgbSeq>(name, w, h, mode);
        if (format == kFormatYuv)
            return std::make_unique<CYuvSeq>(name, w, h, mode);
        // The writer keeps its own copy of these settings, so a later change in the application
        // does not reach a sequence already open.
        return std::make_unique<CBsSeq>(name, MediaSettings().Writer(), w, h, mode);
    }
    if (format == kFormatTim)
        return std::make_unique<CTimSeq>(name.c_str(), mode.c_str());
    if (format == kFormatStr) {
        if (reading)
            return std::make_unique<CStrStream>(name, MMIO_ALLOCBUF, false,
                                                std::make_unique<CStrVideoHeader>());
        auto writer = std::make_unique<CStrStream>(name, MediaSettings().Writer(), Dimension(width),
                                                   Dimension(height), mode);
        // The stream is opened by a call of its own, whereas CBsSeq opens in its constructor.
        writer->OpenForWrite();
        return writer;
    }
    return nullptr;
}

std::unique_ptr<CMovBase> MakeSound(const std::string& name, const std::string& format,
                                    const std::string& mode) {
    const std::uint32_t flags =
        IsRead(mode) ? MMIO_ALLOCBUF : (MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (format == kFormatWav)
        return std::make_unique<CWavReader>(name.c_str(), flags);
    if (format == kFormatPcm) {
        // Raw samples carry no description, so both branches below have to set all three values.
        std::uint32_t rate;
        std::uint16_t channels, bits;
        auto doc = Ui().FindOpenDocument(name);
        if (doc && doc->kind == OpenDocumentInfo::Kind::Sound) {
            rate = doc->sampleRate;
            channels = static_cast<std::uint16_t>(doc->channels);
            bits = static_cast<std::uint16_t>(doc->bitsPerSample);
        } else {
            CPcmDlg dlg(WarningOwner());
            dlg.DoModal();
            rate = dlg.GetRate();
            channels = static_cast<std::uint16_t>(dlg.GetChannels());
            bits = static_cast<std::uint16_t>(dlg.GetBits());
        }
        return std::make_unique<CPcmReader>(name.c_str(), rate, channels, bits, flags);
    }
    if (format == kFormatXa) {
        const CMediaSettings& s = MediaSettings();
        // Setting 0 stands for 37.8 kHz and for stereo, so the defaults pass true and 2 channels.
        return std::make_unique<CXaFormat>(name.c_str(), XaRateHz(s.m_xa_frequency == 0),
                                           static_cast<std::uint16_t>(s.m_xa_mono != 0 ? 1 : 2),
                                           kXaPcmBits, flags);
    }
    return nullptr;
}

template <class T> std::unique_ptr<T> UsableOrThrow(std::unique_ptr<T> object) {
    // The null test comes first because IsBad needs an object. On a throw the unusable object is
    // destroyed with the parameter that owns it.
    if (!object || object->IsBad())
        throw CFileException();
    return object;
}

} // namespace

std::unique_ptr<CMovVideo> OpenVideoFile(const std::string& name, const std::string& format,
                                         const std::string& mode, int width, int height) {
    return UsableOrThrow(MakeVideo(name, format, mode, width, height));
}

bool CloseVideoFile(CMovVideo& file) {
    // The base class reference does not tell which format it is, so the type is looked up at run
    // time. The object itself stays with the caller.
    if (auto* stream = dynamic_cast<CStrStream*>(&file))
        return stream->Close();
    if (auto* avi = dynamic_cast<CAviFile*>(&file))
        return avi->Close();
    return true;
}

std::unique_ptr<CMovBase> OpenSoundFile(const std::string& name, const std::string& format,
                                        const std::string& mode) {
    return UsableOrThrow(MakeSound(name, format, mode));
}

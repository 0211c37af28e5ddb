/*
 * Encodes and decodes through one engine, with frames encoded ahead on other threads as a second
 * source of results. After Init a caller may call AnnounceFrames before an EncodeFrame, which then
 * asks the frames ahead for the result and falls back to the engine when they have none that
 * holds. m_announced and m_current carry the announcement from the one call to the other, and it
 * covers a single encode. Either way the pointer handed out comes from the engine.
 */
#include "codec/kova_codec.h"

#include "codec/kova_engine.h"
#include "codec/late_frame.h"
#include "platform/warning.h"

#include <new>

namespace {

class WarningRoadReporter : public KovaSearchReporter {
public:
    void TryCoded() override {}
    void FrameDoesNotFit(const KovaDoesNotFit& frame) override {
        ReportWarning(frame.Text().c_str());
    }
};

} // namespace

KovaSearchReporter& KovaWarningReporter() {
    static WarningRoadReporter reporter;
    return reporter;
}

// A failed allocation leaves m_engine null instead of throwing, so the methods below test it
// before use.
CKovaCodec::CKovaCodec()
    : m_engine(new (std::nothrow) CKovaEngine(kKovaInputRgb24, 0, 0, 2, true)) {}

CKovaCodec::CKovaCodec(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
                       std::uint8_t version, std::uint32_t reserved1, std::uint32_t reserved2)
    : m_engine(new (std::nothrow) CKovaEngine(inputKind, width, height, version, false)) {
    if (m_engine)
        m_engine->Init(inputKind, width, height, version, reserved1, reserved2);
}

CKovaCodec::~CKovaCodec() = default;

bool CKovaCodec::SetSize(std::uint16_t width, std::uint16_t height) {
    if (!m_engine)
        return false;
    m_engine->SetSize(width, height);
    return true;
}

bool CKovaCodec::Init(std::uint32_t inputKind, std::uint16_t width, std::uint16_t height,
                      std::uint8_t version, std::uint32_t reserved1, std::uint32_t reserved2) {
    // The frames ahead were built for the old size and version, so they go before the engine is
    // set up again, even if it then refuses the new settings.
    m_ahead.reset();
    m_announced = false;
    return m_engine && m_engine->Init(inputKind, width, height, version, reserved1, reserved2);
}

// An announcement made earlier is forgotten; the next one has Ahead rebuild m_ahead if the thread
// count differs.
void CKovaCodec::SetThreads(unsigned threads) {
    m_announced = false;
    if (m_engine)
        m_engine->SetThreads(threads);
}

bool CKovaCodec::NeedsSetup() const {
    return m_engine && m_engine->NeedsSetup();
}

unsigned CKovaCodec::FramesAhead() const {
    const unsigned threads = m_engine ? m_engine->Threads() : 1;
    return threads > 1 ? kKovaFramesAheadPerThread * threads : 0;
}

KovaFramesAhead* CKovaCodec::Ahead() {
    const unsigned threads = m_engine ? m_engine->Threads() : 1;
    // Without an engine the count is 1, so the first test keeps CanEncode from being reached
    // through a null pointer.
    if (threads <= 1 || !m_engine->CanEncode()) {
        m_ahead.reset();
        return nullptr;
    }
    if (!m_ahead || m_aheadThreads != threads) {
        m_ahead = std::make_unique<KovaFramesAhead>(threads, m_engine->Width(), m_engine->Height(),
                                                    m_engine->Version());
        m_aheadThreads = threads;
    }
    // An object of depth 0 is kept though null is returned, so it is not built again at each
    // announcement.
    return m_ahead->Depth() > 0 ? m_ahead.get() : nullptr;
}

void CKovaCodec::AnnounceFrames(std::uint64_t current, std::uint16_t startScale, double ratio,
                                std::span<const KovaUpcomingFrame> next, bool lastOnes) {
    m_announced = false;
    if (KovaFramesAhead* ahead = Ahead()) {
        ahead->Announce(current, startScale, ratio, next, lastOnes);
        m_announced = true;
        m_current = current;
    }
}

std::uint64_t CKovaCodec::SearchesStoppedAhead() const {
    return m_ahead ? m_ahead->SearchesStopped() : 0;
}

std::uint32_t CKovaCodec::EncodeFrame(FramePixels image, std::uint32_t** out, std::uint32_t budget,
                                      double ratio, std::uint16_t startScale,
                                      std::uint16_t* usedScale, KovaSearchReporter* reporter,
                                      const LateFrame* late) {
    if (!m_engine)
        return 0;
    KovaSearchReporter& to = reporter ? *reporter : KovaWarningReporter();
    if (!image.data || !out)
        return m_engine->EncodeFrame(image, out, budget, ratio, startScale, usedScale, to);
    // The pixels, for an encode on this thread.
    auto inPlace = [&] { return !late || late->ReadIn(); };
    if (!m_announced || !m_ahead)
        return inPlace()
                   ? m_engine->EncodeFrame(image, out, budget, ratio, startScale, usedScale, to)
                   : 0;
    // Cleared before the attempt, so the announcement is used up whatever comes of it.
    m_announced = false;
    KovaEncodedAhead ahead;
    std::uint16_t scale = startScale;
    std::uint32_t bytes = 0;
    // A result taken here skips inPlace, so a late frame is not read in again for it.
    if (m_ahead->Take(m_current, image, budget, ratio, startScale, to, ahead)) {
        *out = m_engine->AdoptEncoded(ahead.words, ahead.bytes);
        bytes = ahead.bytes;
        scale = ahead.scale;
        ++m_takenFromAhead;
    } else if (!inPlace()) {
        // The late pixels could not be read: the result is 0 and scale stays at startScale.
        bytes = 0;
    } else if (m_ahead->Holding()) { // nothing runs ahead beside it
        bytes = m_engine->EncodeFrame(image, out, budget, ratio, startScale, &scale, to);
    } else {
        // The other threads are busy with the frames after it.
        const unsigned threads = m_engine->RequestedThreads();
        // Set on the engine directly, since SetThreads of this class would also drop an
        // announcement. The count must be put back: left at 1, it would make the next Ahead throw
        // away the frames running ahead.
        m_engine->SetThreads(1);
        bytes = m_engine->EncodeFrame(image, out, budget, ratio, startScale, &scale, to);
        m_engine->SetThreads(threads);
    }
    // Reached on success and failure alike, so the frames ahead learn that this frame's turn is
    // over and which scale it ended with.
    m_ahead->Encoded(m_current, scale);
    if (usedScale)
        *usedScale = scale;
    return bytes;
}

bool CKovaCodec::DecodeFrame(std::uint32_t* bitstream, std::uint32_t size, std::uint8_t* rgb) {
    return m_engine && m_engine->DecodeFrame(bitstream, size, rgb) != 0;
}

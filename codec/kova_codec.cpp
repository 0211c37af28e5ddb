#include "codec/kova_codec.h"

#include "codec/kova_engine.h"
#include "platform/warning.h"

#include <new>

namespace {

class WarningRoadReporter : public KovaSearchReporter {
public:
    void TryCoded() override {}
    void FrameDoesNotFit(const std::string& text) override { ReportWarning(text.c_str()); }
};

} // namespace

KovaSearchReporter& KovaWarningReporter() {
    static WarningRoadReporter reporter;
    return reporter;
}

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
    return m_engine && m_engine->Init(inputKind, width, height, version, reserved1, reserved2);
}

bool CKovaCodec::NeedsSetup() const {
    return m_engine && m_engine->NeedsSetup();
}

std::uint32_t CKovaCodec::EncodeFrame(const std::uint8_t* image, std::uint32_t** out,
                                      std::uint32_t budget, double ratio, std::uint16_t startScale,
                                      std::uint16_t* usedScale, KovaSearchReporter* reporter) {
    if (!m_engine)
        return 0;
    return m_engine->EncodeFrame(image, out, budget, ratio, startScale, usedScale,
                                 reporter ? *reporter : KovaWarningReporter());
}

bool CKovaCodec::DecodeFrame(std::uint32_t* bitstream, std::uint32_t size, std::uint8_t* rgb) {
    return m_engine && m_engine->DecodeFrame(bitstream, size, rgb) != 0;
}

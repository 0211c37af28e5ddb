#pragma once
// The encoder's entropy coder: one macroblock's six blocks quantised at a try's scale and
// listed as tokens, then coded (run-level codes into a bit writer) or only counted (their
// lengths into a bit counter). The first macroblock of a frame brings the header.

#include <cstdint>

#include "codec/kova_bit_writer.h"
#include "codec/kova_encoder_settings.h"
#include "codec/kova_engine.h"
#include "codec/kova_vlc_tables.h"

struct KovaScaledQ;

// The coder's tables and the escape in force, looked up once a try.
struct KovaCoderTables {
    explicit KovaCoderTables(const KovaEncoderSettings& s)
        : escapeCode(s.escapeCode & (~0u >> (32 - s.escapeBits))), escapeBits(s.escapeBits) {}
    // The entries of the tokens (see KovaMacroblockTokens).
    const std::uint32_t* codes = KovaTokenCodes();
    const std::uint16_t* counts = KovaTokenCounts();
    const std::uint8_t* escapeSlack = KovaEscapeSlack().data();
    std::uint32_t escapeCode;
    unsigned escapeBits;
};

// One macroblock into the sink, a KovaBitWriter or a KovaBitCounter (both made in
// kova_entropy_coder.cpp). A written one returns the bits that its codes could lose at a
// finer scale (their slack); a counted one returns 0.
template <class Sink>
std::uint32_t KovaCodeMacroblock(Sink& sink, const std::int32_t* blocks, std::uint16_t scale,
                                 KovaCoderState& state, const KovaScaledQ& luma,
                                 const KovaScaledQ& chroma, const KovaEncoderSettings& settings,
                                 const KovaCoderTables& tables);
extern template std::uint32_t KovaCodeMacroblock(KovaBitWriter&, const std::int32_t*, std::uint16_t,
                                                 KovaCoderState&, const KovaScaledQ&,
                                                 const KovaScaledQ&, const KovaEncoderSettings&,
                                                 const KovaCoderTables&);
extern template std::uint32_t KovaCodeMacroblock(KovaBitCounter&, const std::int32_t*,
                                                 std::uint16_t, KovaCoderState&, const KovaScaledQ&,
                                                 const KovaScaledQ&, const KovaEncoderSettings&,
                                                 const KovaCoderTables&);

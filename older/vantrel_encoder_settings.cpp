/*
 * Pairs the matrix DCT with a quantiser shift of 18 and half of that divisor, 1 << 17 = 131072, in
 * one constant record.
 */
#include "older/vantrel_encoder_settings.h"

#include "codec/kova_vlc_tables.h"
#include "older/kova_matrix_dct.h"

namespace {
constexpr unsigned kVantrelQuantShift = 18;
constexpr KovaEncoderSettings kVantrelSettings{
    KovaMatrixForwardDct, kVantrelQuantShift, std::int32_t{1} << (kVantrelQuantShift - 1),
    kKovaEscapeCode,      kKovaEscapeBits,    "dctCurrent",
};
} // namespace

const KovaEncoderSettings& KovaVantrelEncoderSettings() {
    return kVantrelSettings;
}

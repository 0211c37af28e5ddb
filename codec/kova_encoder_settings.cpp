/*
 * Keeps the encoder settings in one global that starts as a built-in record; installing another
 * copies it, then corrects a null transform and out-of-range fields in the copy.
 */
#include "codec/kova_encoder_settings.h"

#include "codec/kova_fdct.h"
#include "codec/kova_vlc_tables.h"

namespace {
constexpr KovaEncoderSettings kTovixSettings{
    KovaForwardDct, 11, 1 << 10, kKovaEscapeCode, kKovaEscapeBits, nullptr,
};
KovaEncoderSettings g_settings = kTovixSettings;
} // namespace

const KovaEncoderSettings& KovaDefaultEncoderSettings() {
    return kTovixSettings;
}

void KovaSetEncoderSettings(const KovaEncoderSettings& settings) {
    g_settings = settings;
    if (!g_settings.forwardDct)
        g_settings.forwardDct = KovaForwardDct;
    // A wider shift would leave the quantiser's 64-bit arithmetic.
    if (g_settings.quantShift > 30)
        g_settings.quantShift = 30;
    // Code and length are replaced as a pair, since neither means anything without the other: a
    // length of 0 or 33 restores both.
    if (g_settings.escapeBits < 1 || g_settings.escapeBits > 32) {
        g_settings.escapeCode = kKovaEscapeCode;
        g_settings.escapeBits = kKovaEscapeBits;
    }
}

const KovaEncoderSettings& KovaCurrentEncoderSettings() {
    return g_settings;
}

#pragma once
// The older build's KOVA encoder: the matrix DCT, whose output is 128 times
// larger than the fast transform's, quantised with the shift 18 in place of 11,
// so that both builds give levels of the same size.

#include "codec/kova_encoder_settings.h"

const KovaEncoderSettings& KovaVantrelEncoderSettings();

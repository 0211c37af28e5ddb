/*
 * Installs the build description, then the encoder settings that belong to it.
 */
#include "older/vantrel_build.h"

#include "codec/kova_encoder_settings.h"
#include "older/vantrel_encoder_settings.h"

void SelectVantrelBuild() {
    SetCurrentBuild(kVantrelBuild);
    KovaSetEncoderSettings(KovaVantrelEncoderSettings());
}

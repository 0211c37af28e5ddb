#pragma once
// What the KOVA Parameters window does to the settings besides showing them: the
// three check-box rules and which control groups are in use. "Sound" needs a stream
// mode, so it turns "Easy" on; turning "Easy" off turns "Sound" off; "Custom"
// always shows the opposite of "Easy".

#include <array>

#include "media/media_settings.h"

// Each runs after the form has been read and before it is shown again.
void KovaSoundClicked(CMediaSettings& s);
void KovaEasyClicked(CMediaSettings& s);
void KovaCustomClicked(CMediaSettings& s);

struct KovaEnabledGroups {
    bool soundRadios; // frequency and stereo
    bool easyGroup;   // CD-ROM speed, leap sector, frame rate, channels
    bool customGroup; // maximum frame size, its unit, fixed or variable size
};
KovaEnabledGroups KovaEnabled(const CMediaSettings& s);

// The labels of the window's two-button radio groups.
using RadioLabels = std::array<const char*, 2>;
inline constexpr RadioLabels kStereoMonoLabels{"Stereo", "Mono"};
inline constexpr RadioLabels kKovaSpeedLabels{"Double", "Normal"};
inline constexpr RadioLabels kSoundRateLabels{"37.8KHz", "18.9KHz"};
inline constexpr RadioLabels kKovaFrameSizeLabels{"Fixed Frame Size", "Variable Frame Size"};

inline constexpr std::array<const char*, 8> kKovaFrameRates{
    "10 fps", "12 fps", "12.5 fps", "15 fps", "16.7 fps", "20 fps", "25 fps", "30 fps"};
inline constexpr std::array<const char*, 2> kKovaImageVersions{"version 2", "version 3"};
inline constexpr std::array<const char*, 2> kKovaSizeUnits{"(sectors)", "(bytes)"};
inline constexpr std::array<const char*, 3> kKovaChannels{"1ch", "2ch", "4ch"};

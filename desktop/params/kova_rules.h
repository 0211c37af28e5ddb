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

// The window's two-button radio groups, in the order of its exchange.
struct KovaRadioGroup {
    std::array<int, 2> ids;
    std::array<const char*, 2> labels;
    int CMediaSettings::*field;
};
inline constexpr std::array<KovaRadioGroup, 4> kKovaRadioGroups{{
    {{319, 320}, {"Stereo", "Mono"}, &CMediaSettings::m_stereo},
    {{321, 322}, {"Double", "Normal"}, &CMediaSettings::m_speed},
    {{317, 318}, {"37.8KHz", "18.9KHz"}, &CMediaSettings::m_frequency},
    {{151, 152}, {"Fixed Frame Size", "Variable Frame Size"}, &CMediaSettings::m_frame_size_mode},
}};

inline constexpr std::array<const char*, 8> kKovaFrameRates{
    "10 fps", "12 fps", "12.5 fps", "15 fps", "16.7 fps", "20 fps", "25 fps", "30 fps"};
inline constexpr std::array<const char*, 2> kKovaImageVersions{"version 2", "version 3"};
inline constexpr std::array<const char*, 2> kKovaSizeUnits{"(sectors)", "(bytes)"};
inline constexpr std::array<const char*, 3> kKovaChannels{"1ch", "2ch", "4ch"};

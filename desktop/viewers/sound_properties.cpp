/*
 * Turns a sound source's numbers into display text: 37800 becomes 37.8KHz, and a channel count of
 * 0 reads Mono.
 */
#include "desktop/viewers/sound_properties.h"

#include <cstdio>

std::string SoundFrequencyText(std::uint32_t sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fKHz", static_cast<double>(sampleRate) * 0.001);
    return text;
}

std::string SoundChannelText(std::int16_t channels) {
    return channels == 2 ? "Stereo" : "Mono";
}

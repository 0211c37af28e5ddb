#pragma once
// The two texts the sound window shows of a sound source.

#include <cstdint>
#include <string>

// The rate in kHz to one decimal, as "44.1KHz".
std::string SoundFrequencyText(std::uint32_t sampleRate);
// "Stereo" for two channels, "Mono" for any other count.
std::string SoundChannelText(std::int16_t channels);

/*
 * Translates the application's settings, kept as choice indexes and display texts, into the values
 * the encoder and stream code use. Writer builds on Stream, which takes its numbers from the
 * leading part of texts such as "15 fps". MediaSettings returns the installed record, or a default
 * one while none is installed.
 */
#include "media/media_settings.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "media/stream_mode.h"

namespace {
CMediaSettings* g_settings = nullptr;
}

CMediaSettings& MediaSettings() {
    static CMediaSettings defaults;
    return g_settings ? *g_settings : defaults;
}

void SetMediaSettings(CMediaSettings* settings) {
    // Only the pointer is kept, so the record must outlive its use here; null brings the defaults
    // back.
    g_settings = settings;
}

double CMediaSettings::FramesPerSecond() const {
    return LeadingDouble(m_frame_rate);
}

int CMediaSettings::ChannelCount() const {
    return LeadingInt(m_channels);
}

StreamSettings CMediaSettings::Stream() const {
    const int channels = ChannelCount();
    StreamSettings stream;
    stream.fps = FramesPerSecond();
    stream.leap = m_leap_sector != 0;
    stream.channels = channels > 0 && channels <= std::numeric_limits<std::uint16_t>::max()
                          ? static_cast<std::uint16_t>(channels)
                          : std::uint16_t{0};
    stream.audio = m_sound != 0;
    // These choices store 0 for the first option, so 0 becomes true.
    stream.doubleSpeed = m_speed == 0;
    stream.is37_8kHz = m_frequency == 0;
    stream.stereo = m_stereo == 0;
    return stream;
}

KovaWriterSettings CMediaSettings::Writer() const {
    KovaWriterSettings writer;
    writer.stream = Stream();
    writer.modeControlled = m_easy != 0;
    writer.limit = FrameSizeBytes(static_cast<std::uint32_t>(m_max_frame_size), m_size_unit);
    writer.fixedSize = m_frame_size_mode == 0;
    writer.version = static_cast<std::uint8_t>(ImageVersion());
    return writer;
}

double LeadingDouble(const std::string& text) {
    std::istringstream in(text);
    // The classic locale makes the point the decimal separator, whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> std::skipws >> value;
    return in.fail() ? 0.0 : value;
}

int LeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long long value = 0;
    const char* first = text.data() + i;
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over first.
    if (i < text.size() && text[i] == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    // A number too long even for long long sets ec and gives 0, as text without digits does.
    if (ec != std::errc() || ptr == first)
        return 0;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

#include "media/media_settings.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace {
CMediaSettings* g_settings = nullptr;
}

CMediaSettings& MediaSettings() {
    static CMediaSettings defaults;
    return g_settings ? *g_settings : defaults;
}

void SetMediaSettings(CMediaSettings* settings) {
    g_settings = settings;
}

double CMediaSettings::FramesPerSecond() const {
    return LeadingDouble(m_frame_rate);
}

int CMediaSettings::ChannelCount() const {
    return LeadingInt(m_channels);
}

double LeadingDouble(const std::string& text) {
    std::istringstream in(text);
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
    if (i < text.size() && text[i] == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || ptr == first)
        return 0;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

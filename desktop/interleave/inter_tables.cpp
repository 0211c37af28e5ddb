/*
 * Finds a table row by its label and answers with that row's value, or with nothing. The two
 * channel tables run in parallel, the same index holding the same channel count, and the mapping
 * between speeds depends on that order.
 */
#include "desktop/interleave/inter_tables.h"

#include <array>

namespace {

// The rate in a label is 150 divided by the channel count: 150 / 4 = 37.5.
constexpr std::array<ChannelRow, 3> kDoubleChannels{{
    {1, "1 (150Sectors/sec)"},
    {2, "2 (75Sectors/sec)"},
    {4, "4 (37.5Sectors/sec)"},
}};
// Half the double-speed rates: 75 / 4 = 18.75.
constexpr std::array<ChannelRow, 3> kNormalChannels{{
    {1, "1 (75Sectors/sec)"},
    {2, "2 (37.5Sectors/sec)"},
    {4, "4 (18.75Sectors/sec)"},
}};
// Both speeds offer the same rates.
constexpr std::array<FrameRateRow, 8> kFrameRates{{
    {10.0, "10 fps"},
    {12.0, "12 fps"},
    {12.5, "12.5 fps"},
    {15.0, "15 fps"},
    {16.7, "16.7 fps"},
    {20.0, "20 fps"},
    {25.0, "25 fps"},
    {30.0, "30 fps"},
}};

// The match is exact, spaces and case included.
template <class Row>
std::optional<std::size_t> RowOfLabel(std::span<const Row> rows, std::string_view text) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (text == rows[i].label)
            return i;
    return std::nullopt;
}

} // namespace

// The spans point into constant tables that last as long as the program, so callers may keep them.
std::span<const ChannelRow> ChannelTable(int speed) {
    if (speed == kSpeedNormal)
        return kNormalChannels;
    return kDoubleChannels;
}

std::span<const FrameRateRow> FrameRateTable(int /*speed*/) {
    return kFrameRates;
}

std::optional<std::uint16_t> ChannelsOfLabel(int speed, std::string_view text) {
    const auto rows = ChannelTable(speed);
    if (const auto i = RowOfLabel(rows, text))
        return rows[*i].channels;
    return std::nullopt;
}

std::optional<double> FpsOfLabel(int speed, std::string_view text) {
    const auto rows = FrameRateTable(speed);
    if (const auto i = RowOfLabel(rows, text))
        return rows[*i].fps;
    return std::nullopt;
}

// For Normal, "2 (75Sectors/sec)" is found in row 1 of the double table and gives "2
// (37.5Sectors/sec)". A label already of the wanted speed comes back unchanged.
std::optional<std::string> ChannelLabelForSpeed(int speed, std::string_view text) {
    std::optional<std::size_t> row = RowOfLabel(ChannelTable(kSpeedDouble), text);
    if (const auto normal = RowOfLabel(ChannelTable(kSpeedNormal), text))
        row = normal;
    if (!row)
        return std::nullopt;
    return ChannelTable(speed)[*row].label;
}

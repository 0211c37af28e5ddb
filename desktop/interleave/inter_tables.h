#pragma once
// The Video + Sound window's lists: the channel counts and the frame rates that
// each CD-ROM speed offers, with the labels the lists show. A label names its
// channel count and the sector rate of one channel, so the two speeds label the
// same count differently; the frame-rate labels are the same at both speeds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The "CD-ROM Speed" radio index.
enum InterSpeed : int {
    kSpeedDouble = 0,
    kSpeedNormal = 1,
};

struct ChannelRow {
    std::uint16_t channels;
    const char* label;
};
struct FrameRateRow {
    double fps;
    const char* label;
};

// The rows of the speed's table, in table order; any speed other than Normal is
// Double.
std::span<const ChannelRow> ChannelTable(int speed);
std::span<const FrameRateRow> FrameRateTable(int speed);

// The row of the speed's table whose label is exactly text; nothing when no row
// has it, so that no count or rate of 0 ever stands for a missing choice.
std::optional<std::uint16_t> ChannelsOfLabel(int speed, std::string_view text);
std::optional<double> FpsOfLabel(int speed, std::string_view text);

// The speed buttons' mapping: the label of the same row in the table of speed,
// the row found by text first among the double-speed labels, then among the
// normal-speed ones (a later match wins). Nothing when neither table has text.
std::optional<std::string> ChannelLabelForSpeed(int speed, std::string_view text);

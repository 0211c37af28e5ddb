/*
 * Checks the defaults of the settings record, the parsing of numbers at the start of its text
 * fields, and the pointer that selects which record is read.
 */
#include "media/media_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaSettings, DefaultsAndLeadingNumbers) {
    CMediaSettings s;
    EXPECT_EQ(s.m_easy, 1);
    EXPECT_EQ(s.m_max_frame_size, 5);
    EXPECT_EQ(s.m_size_unit, "(sectors)");
    EXPECT_DOUBLE_EQ(s.FramesPerSecond(), 15.0);
    EXPECT_EQ(s.ChannelCount(), 1);
    EXPECT_EQ(s.ImageVersion(), 2);
    s.m_frame_rate = "16.7 fps";
    EXPECT_DOUBLE_EQ(s.FramesPerSecond(), 16.7);
    s.m_channels = "4ch";
    EXPECT_EQ(s.ChannelCount(), 4);
    // Text without a leading number and a number too large for int both give 0.
    EXPECT_EQ(LeadingInt("x4"), 0);
    EXPECT_EQ(LeadingInt("99999999999ch"), 0);
    EXPECT_DOUBLE_EQ(LeadingDouble("fps"), 0.0);
}

TEST(MediaSettings, InstalledRecordIsTheOneRead) {
    CMediaSettings mine;
    mine.m_raw_width = 320;
    SetMediaSettings(&mine);
    EXPECT_EQ(MediaSettings().m_raw_width, 320);
    // Null brings back the built-in record, and must come before mine goes out of scope.
    SetMediaSettings(nullptr);
    EXPECT_EQ(MediaSettings().m_raw_width, 0);
}

} // namespace

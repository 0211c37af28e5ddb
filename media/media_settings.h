#pragma once
// The application's settings that the file factories read: KOVA encoding, XA, and
// the raw frame size last entered. The application object derives from this record
// and installs itself at start-up; until then a record with the defaults serves.

#include <string>

#include "media/stream_settings.h"

struct CMediaSettings {
    // KOVA encoding settings
    int m_stereo = 0;          // 0 "Stereo", 1 "Mono"
    int m_speed = 0;           // 0 "Double", 1 "Normal"
    int m_frequency = 0;       // 0 "37.8KHz", 1 "18.9KHz"
    int m_frame_size_mode = 0; // 0 "Fixed Frame Size", 1 "Variable Frame Size"
    std::string m_frame_rate = "15 fps";
    int m_leap_sector = 0;
    int m_custom = 0;
    int m_easy = 1;
    int m_image_version = 0; // 0 "version 2", 1 "version 3"
    std::string m_size_unit = "(sectors)";
    int m_max_frame_size = 5;
    int m_sound = 0;
    std::string m_channels = "1ch";
    int m_custom_shown = 0;
    // XA settings
    int m_xa_frequency = 0; // 0 "37.8KHz", 1 "18.9KHz"
    int m_xa_mono = 0;      // 0 "Stereo", 1 "Mono"
    // Width & Height dialog
    int m_raw_width = 0;
    int m_raw_height = 0;

    virtual ~CMediaSettings() = default;

    // The leading number of the frame-rate text, as atof reads it ("16.7 fps" gives 16.7).
    double FramesPerSecond() const;
    // The leading number of the channels text, as atoi reads it ("2ch" gives 2).
    int ChannelCount() const;
    int ImageVersion() const { return m_image_version == 1 ? 3 : 2; }
    // The stream the KOVA settings describe. A channel count past the 16-bit field
    // is given as 0, which the stream mode refuses like any other bad count.
    StreamSettings Stream() const;
    // What the BS and STR writers made from the settings encode under.
    KovaWriterSettings Writer() const;
};

CMediaSettings& MediaSettings();
void SetMediaSettings(CMediaSettings* settings);

// Leading numbers of a text, read in the C locale; 0 when there is none.
double LeadingDouble(const std::string& text);
int LeadingInt(const std::string& text);

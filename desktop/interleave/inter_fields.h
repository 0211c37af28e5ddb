#pragma once
// What the Video + Sound window's form holds, with its defaults, and which of its
// controls are enabled for what it holds.

#include <string>

#include "desktop/interleave/inter_tables.h"

struct InterFields {
    std::string m_caption; // mirrors the status text the engine writes
    int m_leap = 0;
    std::string m_fps_text = "15 fps";
    std::string m_video_name;
    std::string m_video_format; // "bs" or "str (KOVA)"
    std::string m_sound_name;
    std::string m_output_name;
    int m_sound = 1;
    int m_frequency = 0;  // 0 "37.8KHz", 1 "18.9KHz"
    int m_audio_mode = 0; // 0 "Stereo", 1 "Mono"
    int m_speed = kSpeedDouble;
    std::string m_channels_text = "1 (150Sectors/sec)";
    bool m_busy = false;
};

struct InterControlStates {
    bool sound;  // the sound name, its browse button and the four rate and type radios
    bool go;     // not busy, and every name and the format given that the job needs
    bool cancel; // busy
};
InterControlStates InterControls(const InterFields& fields);

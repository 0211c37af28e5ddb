#pragma once
// What the Multi Channel window's form holds, with its defaults, and which of its
// controls are enabled and shown for what it holds.

#include <array>
#include <string>

#include "engine/pack_channel.h"

struct PackRowFields {
    int m_termination = 0; // 0 "No data", 1 "Video sector", 2 "Null sector"
    int m_length = 4;      // terminating sectors, 0 to 65535
    std::string m_name;
    // 0 "Subheader file", 1 "Movie file (without sound)", 2 "Data file"; in the
    // build with sub-header check boxes, the row's check (0 or 1).
    int m_file_type = 0;
};

struct PackFields {
    std::array<PackRowFields, kMaxPackChannels> m_rows{};
    std::string m_output_name;
    std::string m_total_text = "8"; // one of "1", "2", "4", "8", "16", "32"
    int m_sub_header = 0;
    bool m_busy = false;
};

// The total channels text as a count of rows, 0 to 32.
int TotalChannels(const PackFields& fields);

struct PackControlStates {
    bool go;     // idle, and an output and at least one counted row named
    bool cancel; // busy, with the same names
    std::array<bool, kMaxPackChannels> rowEnabled;  // rows below the total
    std::array<bool, kMaxPackChannels> lengthShown; // termination other than "No data"
};
PackControlStates PackControls(const PackFields& fields);

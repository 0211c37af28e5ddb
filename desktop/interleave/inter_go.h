#pragma once
// The Video + Sound window's Go, apart from its widgets. The interleave flag is
// taken before anything that can pump messages, so a second Go (or a Conversion
// video job, or a script run) is refused for the whole run; then the settings are
// synced, the names checked, and the interleaver runs with the window's gauge and
// caption lent to the engine. The flag, the lent context and the busy state are
// given back on every path.

#include <optional>

#include "desktop/framework/job_window.h"
#include "desktop/interleave/inter_fields.h"
#include "media/stream_settings.h"

class CVantrelApp;

// What Go needs of its window.
class InterleaveWindow : public JobWindow {
public:
    virtual InterFields& Fields() = 0;
};

enum class InterGoOutcome {
    Refused,   // the interleave flag was taken (the refusal has been shown)
    Checked,   // a name, the format or a list choice was missing (after its message)
    Failed,    // the interleaver could not start or could not finish; it said why
    Cancelled, // what was written stays
    Done,
};

InterGoOutcome RunInterleaveGo(CVantrelApp& app, InterleaveWindow& window);

// The stream the fields describe, or nothing after the message of the first check
// that fails: the names and the format, then the channel and frame-rate choices,
// which must name rows of the speed's tables.
std::optional<StreamSettings> CheckedInterleaveMode(const InterFields& fields);

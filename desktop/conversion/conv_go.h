#pragma once
// The Conversion window's Go, apart from its widgets: the settings are synced, a
// busy form stops, the job-free flags of the source's kind are taken, and the video
// road (both files through the factories) or the sound job runs with the window's
// gauge and caption lent to the engine. Flags, the lent context and the busy state
// are given back on every path.

#include <string>

#include "desktop/conversion/conv_fields.h"
#include "desktop/framework/job_window.h"

class CVantrelApp;
class CConvEngine;

// What Go needs of its window.
class ConversionWindow : public JobWindow {
public:
    virtual ConvFields& Fields() = 0;
};

enum class GoOutcome {
    Busy,    // a job of this window runs: nothing started
    NotAJob, // the input format is neither video nor sound
    Refused, // a job-free flag was taken (the refusal has been shown)
    Done,
    Failed, // or cancelled; the job has said why
};

// The window ignores the outcome: a failed job has reported its own texts.
GoOutcome RunConversionGo(CVantrelApp& app, ConversionWindow& window);

// The video road: the source opened for reading, the output refused when it would
// overwrite the source, the target opened for writing at the source's frame size,
// then the video job; the road is done only once the target's close has written
// all of it. A file the factories cannot open fails the road.
bool ConvertVideoFiles(CConvEngine& engine, const ConvFields& fields);

#pragma once
// The Multi Channel window's Go, apart from its widgets: the settings are synced,
// the output is checked against every counted row (by name and by file identity)
// before it is created, the named rows are opened as channels of their row's
// number, and the engine's packer runs with the window's gauge and caption lent.
// A pack that fails or is cancelled leaves no output behind; every input that was
// opened is closed on every path. The pack takes no job-free flag.

#include "desktop/framework/job_window.h"
#include "desktop/pack/pack_fields.h"

class CVantrelApp;

// What Go needs of its window.
class PackWindow : public JobWindow {
public:
    virtual PackFields& Fields() = 0;
    // An earlier Go of this window is still under way (one pressed after Cancel).
    virtual bool EarlierGoUnderWay() const = 0;
    // The window's own part of the settings' last exchange refused a value (after
    // its message): Go does not run on values the form does not show.
    virtual bool ExchangeRefused() const = 0;
};

enum class PackGoOutcome {
    NotStarted, // busy, or a value of the form refused: nothing said, nothing done
    Refused,    // no output, an output that is an input, or one that cannot be made
    Failed,     // an input could not be opened, or the pack failed or was cancelled
    Done,
};

PackGoOutcome RunPackGo(CVantrelApp& app, PackWindow& window);

// The highest counted row whose name is the output's name or names the same file;
// -1 when none does.
int RowNamingOutput(const PackFields& fields);

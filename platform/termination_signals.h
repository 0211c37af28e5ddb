#pragma once
// SIGINT and SIGTERM, which end a run and remove its temporary files, held off the
// calling thread while the object lives. Threads started meanwhile inherit that and
// keep it for good, so the signals always reach a thread that makes temporary files:
// never a helper thread that would remove them while that thread is still making one.

#include <csignal>

class TerminationSignalsHeldOff {
public:
    TerminationSignalsHeldOff();
    ~TerminationSignalsHeldOff();
    TerminationSignalsHeldOff(const TerminationSignalsHeldOff&) = delete;
    TerminationSignalsHeldOff& operator=(const TerminationSignalsHeldOff&) = delete;

    // The signals meant.
    static sigset_t Signals();

private:
    sigset_t m_previous;
};

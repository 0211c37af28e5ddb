/*
 * Blocks the signals through the thread's mask, so construction and destruction belong on the same
 * thread.
 */
#include "platform/termination_signals.h"

#include <pthread.h>

sigset_t TerminationSignalsHeldOff::Signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

TerminationSignalsHeldOff::TerminationSignalsHeldOff() {
    const sigset_t signals = Signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &m_previous);
}

// The whole saved mask returns, so signals blocked earlier stay blocked when objects nest.
TerminationSignalsHeldOff::~TerminationSignalsHeldOff() {
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

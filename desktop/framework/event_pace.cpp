/*
 * Keeps one interval for the whole program; a change counts from the next read.
 */
#include "desktop/framework/event_pace.h"

namespace {
EventPace::Clock::duration interval = std::chrono::milliseconds(15);
} // namespace

EventPace::Clock::duration JobEventInterval() {
    return interval;
}

void SetJobEventInterval(EventPace::Clock::duration value) {
    interval = value;
}

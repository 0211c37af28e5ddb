#pragma once
// How often a running job's steps reach the screen and the event queue. The engine
// reports every frame, sector and quantiser try; repainting and dispatching events
// after each of them would cost more than the job itself. A pace lets one call in
// each interval through: about a screen refresh, so that the gauge still moves
// smoothly and Cancel, menus and repaints answer well within 100 ms.

#include <chrono>
#include <optional>

class EventPace {
public:
    using Clock = std::chrono::steady_clock;

    // True on the first call and then whenever interval has passed since the last
    // true; with an interval of zero every call is due.
    bool Due(Clock::duration interval, Clock::time_point now = Clock::now()) {
        if (m_last && now - *m_last < interval)
            return false;
        m_last = now;
        return true;
    }

private:
    std::optional<Clock::time_point> m_last;
};

// The interval of the desktop's paces (the message pump's and each job caption's):
// 15 ms unless set. A test that follows a job step by step sets it to zero.
EventPace::Clock::duration JobEventInterval();
void SetJobEventInterval(EventPace::Clock::duration interval);

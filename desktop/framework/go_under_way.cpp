/*
 * Every scope raises its form's depth and a shared count, and lowers both when it ends.
 */
#include "desktop/framework/go_under_way.h"

#include <utility>

namespace {
int running = 0;
std::function<void()>& Listener() {
    static std::function<void()> listener;
    return listener;
}
} // namespace

GoScope::GoScope(GoDepth& depth) : m_depth(depth) {
    ++m_depth.m_depth;
    ++running;
}

GoScope::~GoScope() {
    --m_depth.m_depth;
    // Both counts are already down here, so a listener asking Running() gets 0.
    if (--running == 0 && Listener())
        Listener()();
}

int GoScope::Running() {
    return running;
}

void GoScope::OnAllReturned(std::function<void()> listener) {
    Listener() = std::move(listener);
}

#pragma once
// "Go under way": a job form's Go handler runs from its first step until it
// returns, also after Cancel has shown the form as idle, because the engine and the
// handler still use the form's gauge, caption and view. A Go pressed again inside
// the job's message pumping nests, so this is a depth, not a flag: the form's frame
// refuses to close while the depth is above 0. The program-wide count of running
// Go handlers keeps the main window open under any job.
//
//     void CConvView::OnGo() {
//         GoScope go(m_go);   // first statement
//         ...
//     }

#include <functional>

class GoDepth {
public:
    bool UnderWay() const { return m_depth > 0; }
    int Depth() const { return m_depth; }

private:
    friend class GoScope;
    int m_depth = 0;
};

class GoScope {
public:
    explicit GoScope(GoDepth& depth);
    ~GoScope();
    GoScope(const GoScope&) = delete;
    GoScope& operator=(const GoScope&) = delete;

    // Go handlers running anywhere in the program.
    static int Running();
    // Called each time the last running Go handler returns (the main window honours
    // a close asked for during the job). One listener; null removes it.
    static void OnAllReturned(std::function<void()> listener);

private:
    GoDepth& m_depth;
};

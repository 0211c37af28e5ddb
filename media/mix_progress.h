#pragma once
// What the interleaver needs from whoever runs it: a place to show its progress, and
// the program's one cancel flag. The engine provides it over its lent gauge and
// caption; a run with neither (the command line) shows nothing.

#include <string_view>

class MixProgress {
public:
    virtual ~MixProgress() = default;
    virtual void SetRange(int min, int max) = 0;
    // Moves the gauge and repaints it.
    virtual void SetPos(int pos) = 0;
    virtual void SetCaption(std::string_view text) = 0;
    virtual bool Cancelled() const = 0;
    virtual void SetCancel(bool cancel) = 0;
};

#pragma once
// The video-with-sound job's pieces that its callers share: the interleaver's
// progress over the engine's lent gauge, caption and cancel flag, and where the
// job puts its temporary files.

#include <string>
#include <string_view>

#include "media/mix_progress.h"

class CConvEngine;

// Hand this to CMixAv::Run: the engine's gauge and caption show the interleave
// (nothing when none are lent) and its cancel flag stops it.
class EngineMixProgress final : public MixProgress {
public:
    explicit EngineMixProgress(CConvEngine& engine) : m_engine(engine) {}
    void SetRange(int min, int max) override;
    void SetPos(int pos) override;
    void SetCaption(std::string_view text) override;
    bool Cancelled() const override;
    void SetCancel(bool cancel) override;

private:
    CConvEngine& m_engine;
};

// name in the directory of target: both '/' and '\' end a directory, and a target
// that names none puts it into the current directory.
std::string TemporaryPath(const std::string& target, const std::string& name);

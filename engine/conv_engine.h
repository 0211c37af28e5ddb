#pragma once
// The one job runner of the program. It runs the conversion jobs synchronously in
// the user-interface thread, pumping messages after every step, and holds what the
// starting window lends for one job: its progress gauge, its caption control and,
// for a Script-window run, the script view. A command-line run lends nothing, so
// every use of these tests them first. The engine owns nothing it points to.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "platform/job_status.h"

class CMovBase;
class CMovVideo;
struct PackChannel;

// The progress bar a window lends for one job. SetPos clamps and does not repaint;
// the job invalidates the gauge after it.
class JobGauge {
public:
    virtual ~JobGauge() = default;
    virtual bool SetRange(int min, int max) = 0;
    virtual bool SetPos(int pos) = 0;
    // Repaint the whole gauge, erasing its background.
    virtual void Invalidate() = 0;
};

// The caption control in which jobs write their progress text.
class JobCaption {
public:
    virtual ~JobCaption() = default;
    // False once the control has gone; its text is then left alone.
    virtual bool IsWindow() const = 0;
    virtual void SetText(std::string_view text) = 0;
};

// The Script window whose script runs: it shows which lines are at work.
class ScriptLineView {
public:
    virtual ~ScriptLineView() = default;
    // Select lines first..last (counted from 0 in the text that runs) and show them.
    virtual void HighlightLines(int first, int last) = 0;
    virtual void ClearHighlight() = 0;
};

class CConvEngine {
public:
    CConvEngine();

    // Shows a refusal; a second one raised while the first is still shown (the
    // box's message loop dispatches other windows' buttons) is dropped.
    void Warn(const char* text);
    void ShowLines(int first, int last);
    void ClearLines();

    // The jobs say how they ended: Failed when they have reported why (a failure also
    // raises the cancel flag, which stops any job this one runs inside), Cancelled
    // when the cancel flag stopped them.

    // Copies every frame of source into target: failed when either object is bad,
    // a frame cannot be read or a write failed.
    JobStatus ConvertFrames(CMovVideo& source, CMovVideo& target);
    // Opens source and target through the sound factory (format names of the format
    // table) and runs the sound loop between them; a file that cannot be opened
    // fails the job.
    JobStatus ConvertSound(const std::string& sourceName, const std::string& sourceFormat,
                           const std::string& targetName, const std::string& targetFormat);
    // Encodes the source's 16-bit PCM into the XA file that target names, at its
    // rate and channel count (a mono source made stereo; stereo to mono refused).
    // Failed when either object is bad, the XA file could not be created or written,
    // or the source holds less sound than it says.
    JobStatus SoundLoop(CMovBase& source, CMovBase& target);
    // The frame job; then, when both carry sound, the source's sound into a
    // temporary XA file and the interleave of the two into the target's file name.
    // The target (an STR stream) is closed on that road: write nothing to it after.
    // Both temporary files are gone afterwards, whatever the outcome.
    JobStatus ConvertVideo(CMovVideo& source, CMovVideo& target);

    // Packs the first count channels into output (left open), one sector of each per
    // round, 2336-byte sectors when subheader is set, else 2048-byte ones: failed
    // on a failed write or read.
    JobStatus PackChannels(std::FILE* output, std::span<PackChannel> channels, std::uint16_t count,
                           bool subheader);

    // Progress display through the lent gauge and caption; nothing without them.
    void SetGaugeRange(int min, int max);
    void SetGaugePos(int pos); // and repaints the gauge
    void SetCaptionText(std::string_view text);

    bool m_check_only = true; // statements are parsed, not executed
    ScriptLineView* m_script_view = nullptr;
    JobGauge* m_gauge = nullptr;
    JobCaption* m_caption = nullptr;
    bool m_video_free = true;
    bool m_sound_free = true;
    bool m_interleave_free = true;
    bool m_cancel = false;
    bool m_in_warn = false;
    // Jobs and script runs under way. While one runs, SyncParameters leaves the
    // codec's working Q matrices as the job started with them.
    int m_jobs_running = 0;
    // Names of the video job's temporary files, made in the target's directory.
    // Where the file system makes files without a name they have none; elsewhere the
    // sound file takes this name's stem and extension with a part unique to the run
    // ("tovxtmp-a1B2c3.xa"). The video-only stream waits in its target's own pending
    // file instead (see TargetFile); the name is kept for callers that set it.
    std::string m_tmp_str = "tovxtmp.str";
    std::string m_tmp_xa = "tovxtmp.xa";

private:
    // How a job loop ended: its own failure, else the cancel flag, else done.
    JobStatus EndOfJob(bool failed) const;
};

// Which job-free flags a starting window needs, and its text when one is taken.
struct JobStart {
    bool video;
    bool sound;
    bool interleave;
    const char* refusal;
};
inline constexpr JobStart kConversionVideoStart{true, true, true,
                                                "Cannot convert video and sound, now.\n"};
inline constexpr JobStart kConversionSoundStart{false, true, false, "Cannot convert sound, now.\n"};
inline constexpr JobStart kInterleaveStart{false, false, true,
                                           "Cannot interleave video with sound, now"};
inline constexpr JobStart kScriptRunStart{true, true, true, "Cannot execute script, now"};

// A starter's hold on the job-free flags: taken when every flag it needs is free
// (else the refusal is shown through Warn and nothing is taken), given back when
// the hold ends, on every path.
class JobFlagsClaim {
public:
    JobFlagsClaim(CConvEngine& engine, const JobStart& start);
    ~JobFlagsClaim();
    JobFlagsClaim(const JobFlagsClaim&) = delete;
    JobFlagsClaim& operator=(const JobFlagsClaim&) = delete;

    bool Taken() const { return m_taken; }

private:
    CConvEngine& m_engine;
    JobStart m_start;
    bool m_taken = false;
};

// Lends a window's gauge and caption to the engine for one job. When the job ends
// both go back to null (not to what was lent before): a job nested in another's
// message pumping leaves the outer job without progress display.
class LentJobContext {
public:
    LentJobContext(CConvEngine& engine, JobGauge* gauge, JobCaption* caption);
    ~LentJobContext();
    LentJobContext(const LentJobContext&) = delete;
    LentJobContext& operator=(const LentJobContext&) = delete;

private:
    CConvEngine& m_engine;
};

// Marks a job as running for its length (see m_jobs_running); jobs nest.
class RunningJob {
public:
    explicit RunningJob(CConvEngine& engine) : m_engine(engine) { ++m_engine.m_jobs_running; }
    ~RunningJob() { --m_engine.m_jobs_running; }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    CConvEngine& m_engine;
};

// The program's engine, built on first use (after the build variant is chosen)
// and living as long as the program. The application settings refer to it.
CConvEngine& Engine();

#pragma once
// The application object: the program's settings store. Every encoding, sound,
// Q matrix, play-back and script-log setting is a plain field here, set to its
// default when the object is built and changed only by the settings windows. It
// also refers to the one conversion engine and keeps the table of open
// single-instance windows. Nothing is saved between runs.
//
// The object owns no window: the desktop shell records its windows in the tables
// while they are open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/bound_view.h"
#include "app/command_line.h"
#include "engine/conv_engine.h"
#include "media/media_settings.h"

class CChildFrame; // the desktop shell's child frame

// Index of the six single-instance windows into the window tables.
enum class WindowSlot : std::size_t {
    Conversion = 0,
    VideoSound = 1,
    MultiChannel = 2,
    KovaParameters = 3,
    XaParameters = 4,
    QMatrix = 5,
};
inline constexpr std::size_t kWindowSlotCount = 6;

// The KOVA encoding, XA and raw frame size settings come from CMediaSettings, which
// the file factories read.
class CVantrelApp : public CMediaSettings {
public:
    using QMatrix = std::array<std::uint8_t, 64>; // natural row-major order

    // Takes the Q matrix defaults from the codec's working tables and installs
    // itself as the settings the file factories read.
    CVantrelApp();
    ~CVantrelApp() override;
    CVantrelApp(const CVantrelApp&) = delete;
    CVantrelApp& operator=(const CVantrelApp&) = delete;

    // The first step of start-up: the command-line scan, on this object's engine,
    // with the texts going to the standard output channel.
    CommandLineScan InitApplication(std::span<const std::string> words);

    // Pushes what the open bound windows show into the settings (save true) and
    // the settings' Q matrices into the codec, unless a job is running (it keeps
    // the matrices it started with). A 0 in the edited matrix is loaded as 1: the
    // codec divides by it. False when a window refused a value (after its message),
    // and when called while another sync shows such a message: that one does
    // nothing, so that a control that repeats under the message (a scroll arrow
    // held, a timer) cannot stack a second one.
    bool SyncParameters(bool save);

    // The frame byte budget: with Easy on the video sectors that the stream mode of
    // the settings gives the first frame, times 2016 (0 when the mode is refused,
    // after its own message); else the size limit in its unit.
    std::uint32_t MaxFrameBytes() const;

    CChildFrame*& Frame(WindowSlot slot) { return m_frames[static_cast<std::size_t>(slot)]; }
    BoundView*& View(WindowSlot slot) { return m_views[static_cast<std::size_t>(slot)]; }

    // Q matrices
    QMatrix m_q_luma{};       // loaded into the codec by every SyncParameters
    QMatrix m_q_chroma{};     // likewise
    QMatrix m_q_edit{};       // shown and edited in the Q Matrix window (1..255)
    int m_q_component = 0;    // 0 "Y", 1 "Cb, Cr"
    int m_q_edit_is_luma = 1; // m_q_edit stands for the luma (1) or chroma (0) matrix

    // Window tables: the open single-instance windows, by WindowSlot.
    std::array<CChildFrame*, kWindowSlotCount> m_frames{};
    std::array<BoundView*, kWindowSlotCount> m_views{};

    // Play-back and script log (General Setting dialog)
    std::string m_log_file;   // path of the script log
    double m_play_fps = 15.0; // video viewer's play-back rate, 0 < fps <= 60
    int m_log_on = 0;         // a Script-window run appends to the log

    CConvEngine& m_engine;
    std::string m_last_path; // the last File Open's path; "" when it was cancelled
    // The video job's temporary STR stream and XA file: the engine's names, which
    // its job uses.
    std::string& m_tmp_str;
    std::string& m_tmp_xa;

private:
    bool m_syncing = false; // a SyncParameters is under way (its message may be up)
};

// The one application object, built on first use: after the program has chosen
// its build variant, which the engine reads when it is built. As a static it is
// destroyed at exit, also when the command line ends the program early.
CVantrelApp& theApp();

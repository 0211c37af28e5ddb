#pragma once
// Command ids of the menus and the tool bar: the program's own window commands
// and the framework's standard ones.

namespace command {
inline constexpr int kConversion = 32771;
inline constexpr int kVideoSound = 32772;
inline constexpr int kMultiChannel = 32774;
inline constexpr int kKovaParameters = 32783;
inline constexpr int kXaParameters = 32786;
inline constexpr int kGeneralSetting = 32790;
inline constexpr int kQMatrix = 32799;

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kFileMru1 = 57616; // the recent-file entries follow it
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kWindowNew = 57648;
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
} // namespace command

// What an update handler says about a command right now.
struct CmdUI {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// A window or document that handles some commands. The main window offers each
// command to the active view, then its document, then the application; the first
// that handles it wins, and a command nobody handles is disabled.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // True when handled here.
    virtual bool OnCommand(int id) = 0;
    // True when this target handles id; ui then says whether it is enabled.
    virtual bool OnUpdateCommand(int id, CmdUI& ui) = 0;
};

#pragma once
// The frame classes of the program's windows; they differ only in title, border
// and close rule (and each refuses to close while its view's Go is under way).

#include "desktop/framework/child_frame.h"

inline constexpr FrameKind kConvFrame{"Conversion", FrameBorder::Fixed, CloseRule::Accept};
inline constexpr FrameKind kInterFrame{"Video + Sound", FrameBorder::Fixed, CloseRule::Accept};
inline constexpr FrameKind kPackFrame{"Multi Channel", FrameBorder::Fixed, CloseRule::Accept};
// The parameter views set their own captions.
inline constexpr FrameKind kParamFrame{nullptr, FrameBorder::Fixed, CloseRule::ExchangeSettings};
inline constexpr FrameKind kScriptFrame{"Script", FrameBorder::Resizable, CloseRule::Accept};
inline constexpr FrameKind kSoundFrame{nullptr, FrameBorder::Fixed, CloseRule::Accept};
inline constexpr FrameKind kVideoFrame{nullptr, FrameBorder::FixedSizing, CloseRule::Accept};

class CConvFrm : public CChildFrame {
public:
    CConvFrm() : CChildFrame(kConvFrame) {}
};
class CInterFrm : public CChildFrame {
public:
    CInterFrm() : CChildFrame(kInterFrame) {}
};
class CPackFrm : public CChildFrame {
public:
    CPackFrm() : CChildFrame(kPackFrame) {}
};
class CParamFrm : public CChildFrame {
public:
    CParamFrm() : CChildFrame(kParamFrame) {}
};
class CScriptFrm : public CChildFrame {
public:
    CScriptFrm() : CChildFrame(kScriptFrame) {}
};
class CSoundFrm : public CChildFrame {
public:
    CSoundFrm() : CChildFrame(kSoundFrame) {}
};
class CVideoFrm : public CChildFrame {
public:
    CVideoFrm() : CChildFrame(kVideoFrame) {}
};

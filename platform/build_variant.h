#pragma once
// Where the two builds of the program differ. One source tree builds both: each
// program selects its description once at start-up, and the few places that
// differ read it from here.

#include <cstdint>

struct BuildVariant {
    const char* programName;           // "tovix" or "vantrel"
    const char* usageVersion;          // version shown by the usage text
    std::uint32_t maxSoundFormatBytes; // largest AVI sound format record accepted
    bool engineLoadsDefaultTables;     // the engine loads the built-in codec tables when built
    bool packSubHeaderFlag;   // Pack channels carry a TRUE/FALSE sub-header flag, not a file type
    const char* aboutVersion; // version shown by the About box
    // The video viewer brings the settings up to date before it opens or saves a
    // video and before its scroll bar moves to a frame.
    bool viewerSyncsParameters = true;
    // The Video + Sound window's CD-ROM speed buttons carry the channel count over
    // to the other speed's labels.
    bool interSpeedHandlers = true;
};

inline constexpr BuildVariant kTovixBuild{"tovix", "3.2", 18, false, false, "3.4"};

const BuildVariant& CurrentBuild();
void SetCurrentBuild(const BuildVariant& variant);

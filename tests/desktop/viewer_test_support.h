#pragma once
// Media files and UI services for the viewer tests.

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/dyn_array.h"
#include "media/avi_file.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

// The byte every pixel of frame n holds in the test videos.
inline std::uint8_t FrameShade(std::uint32_t n) {
    return static_cast<std::uint8_t>(n * 7 + 1);
}

// An uncompressed AVI of frames of one shade each.
inline void WriteShadedAvi(const std::string& path, std::uint32_t w, std::uint32_t h,
                           std::uint32_t frames) {
    CAviFile avi(path, w, h, 15);
    CDynArray rgb(3 * w * h);
    for (std::uint32_t n = 0; n < frames; ++n) {
        std::fill_n(rgb.Data(), 3 * w * h, FrameShade(n));
        avi.WriteFrame(rgb, 3 * w * h, static_cast<std::int32_t>(n));
    }
    avi.Close();
}

// Answers every prompt with the given values (by label) and OK, and records boxes
// and warnings instead of showing them.
struct ViewerTestUi : UiServices {
    std::vector<PromptField> answers;
    std::vector<std::string> boxes;
    int prompts = 0;

    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
    bool Prompt(std::string_view, std::vector<PromptField>& fields) override {
        ++prompts;
        for (PromptField& f : fields)
            for (const PromptField& a : answers)
                if (a.label == f.label)
                    f.value = a.value;
        return true;
    }
};

// Installs the services for one test and puts the defaults back afterwards.
class ScopedUi {
public:
    explicit ScopedUi(UiServices& ui) { SetUiServices(&ui); }
    ~ScopedUi() { SetUiServices(nullptr); }
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;
};

/*
 * Answers the user-interface calls on a terminal, and keeps the pointer that decides which
 * implementation Ui() returns. The pointer is looked up at each call, so a change takes effect
 * from the next one; the installed object is not owned and must outlive its use.
 */
#include "platform/ui_services.h"

#include <cstdio>
#include <unistd.h>

// The low four bits of style pick the answer, whatever the icon: 0x24 masks to 4 and gives IDYES,
// 0x31 to 1 and gives IDOK.
int UiServices::MessageBox(WindowHandle, std::string_view text, std::string_view caption,
                           unsigned style) {
    // A string_view need not end in a null, so the precision bounds each print.
    std::fprintf(stderr, "%.*s: %.*s", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
    // Nobody can answer: take the affirmative button of the box.
    return (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

bool UiServices::Prompt(std::string_view caption, std::vector<PromptField>& fields) {
    if (!isatty(STDIN_FILENO))
        return false;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(caption.size()), caption.data());
    // Fields change one by one: when input ends midway, the earlier ones already hold their new
    // values.
    for (auto& f : fields) {
        std::fprintf(stderr, "  %s [%s]: ", f.label.c_str(), f.value.c_str());
        std::fflush(stderr);
        char line[512];
        if (!std::fgets(line, sizeof line, stdin))
            return false;
        std::string entered(line);
        while (!entered.empty() && (entered.back() == '\n' || entered.back() == '\r'))
            entered.pop_back();
        // A bare Enter keeps the value shown in brackets.
        if (!entered.empty())
            f.value = entered;
    }
    return true;
}

namespace {
UiServices& headless() {
    static UiServices defaults;
    return defaults;
}
UiServices* installed = nullptr;
} // namespace

UiServices& Ui() {
    return installed ? *installed : headless();
}

void SetUiServices(UiServices* services) {
    installed = services;
}

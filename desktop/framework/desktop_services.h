#pragma once
// The modal windows of the desktop go through one replaceable service, so that no
// test ever blocks on a modal window: our dialogs, the message boxes and prompts of
// the core, and the file dialogs. A test installs its own and drives the dialog it
// is handed (fills its controls, presses its buttons) instead of a user.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QFileDialog;
class QWidget;

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Runs the dialog modally; its result code (QDialog::Accepted, or the
    // dialog's own code for a message box).
    virtual int ExecModal(QDialog& dialog);
    // filter in the windows' form "Name|*.a;*.b|...||"; the chosen path, or nothing
    // when cancelled. Open dialogs take a name that does not exist yet too (what
    // it names decides: a new "xa" name opens a sound window); save dialogs ask
    // before overwriting.
    virtual std::optional<std::string> GetOpenFileName(QWidget* parent, std::string_view filter);
    virtual std::optional<std::string> GetSaveFileName(QWidget* parent, std::string_view filter);
};

// The open dialog that GetOpenFileName shows.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, std::string_view filter);

// The installed services, never null; null restores the real dialogs.
DesktopServices& DesktopUi();
void SetDesktopServices(DesktopServices* services);

#pragma once
// The core's ways to the user, as the desktop gives them: message boxes owned by
// the main window, the message pump, the parameter prompts as real dialogs, and
// the look-up of open documents. Installed for the desktop's life.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "desktop/framework/event_pace.h"
#include "platform/ui_services.h"

class CDocument;

// The box the framework asks whether to save with.
inline constexpr unsigned MB_YESNOCANCEL = 0x03;

class QtUiServices : public UiServices {
public:
    using DocumentLookup = std::function<CDocument*(const std::string& path)>;

    QtUiServices(QWidget* mainWindow, DocumentLookup lookup);

    int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                   unsigned style) override;
    // Dispatches the pending events once in each of the job pace's intervals.
    void PumpMessages() override;
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override;
    std::optional<OpenDocumentInfo> FindOpenDocument(const std::string& path) override;

private:
    QWidget* Owner(WindowHandle owner) const;

    QPointer<QWidget> m_main;
    DocumentLookup m_lookup;
    EventPace m_pump_pace;
};

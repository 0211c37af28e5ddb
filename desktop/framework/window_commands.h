#pragma once
// What a window may ask of the application: the commands that other windows run
// (the Conversion window's browse runs File Open and its Attributes button the
// parameter-window commands), and the settings. Handed to every view when it is
// made.

#include <string>

class CDocument;
class CVantrelApp;
class QPrinter;
class QWidget;

class WindowCommands {
public:
    virtual ~WindowCommands() = default;
    virtual CVantrelApp& App() = 0;
    // The main window: owner of the boxes and dialogs that windows show.
    virtual QWidget* MainWindow() = 0;
    // Opens a file in its document window, or brings the window that has it open
    // to the front; null when nothing opened.
    virtual CDocument* OpenDocumentFile(const std::string& path) = 0;
    // File Open: App().m_last_path is the chosen path afterwards, "" when cancelled.
    virtual void OnFileOpen() = 0;
    virtual void OnKovaParameters() = 0;
    virtual void OnXaParameters() = 0;
    // The printer that File > Print Setup sets up; the views print on it.
    virtual QPrinter& Printer() = 0;
};

// What a view is made with.
struct ViewContext {
    WindowCommands& commands;
    CDocument* document; // null for the single-instance windows
};

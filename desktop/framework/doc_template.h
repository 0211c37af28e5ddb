#pragma once
// Document templates: each row of the program's table says which frame, view and
// (for document windows) document a window is made of, which files it opens by
// extension, which menus its windows show, and its document strings.
//
// A window family plugs in with its row of the desktop's window table (its view
// factory, and for document windows its document factory).
// Rows without a view get an empty form, so the table works before every window
// has been built.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/framework/menu_kind.h"
#include "desktop/framework/window_commands.h"

class CChildFrame;
class CDocument;
class QMdiArea;
class QWidget;

// The fields that the program uses of a document string's seven (window title,
// document name, new-file name, filter name and extension, file type id and name):
// "\nScript\nScript\nScript (*.scr)\n.scr\nVantrel.Script\nVantr Script".
struct DocumentStrings {
    std::string docName;
    std::string fileNewName;
    std::string filterName;
    std::string filterExt;
};
DocumentStrings ParseDocumentStrings(std::string_view text);

class CDocTemplate {
public:
    using FrameFactory = std::function<CChildFrame*()>;
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using ViewFactory = std::function<QWidget*(const ViewContext&)>;

    CDocTemplate(MenuKind menus, std::string_view documentStrings, std::string extensions,
                 FrameFactory makeFrame, DocumentFactory makeDocument = {});
    ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    MenuKind Menus() const { return m_menus; }
    const DocumentStrings& Strings() const { return m_strings; }
    // Blank-separated lower-case extensions, "" for the single-instance windows.
    const std::string& Extensions() const { return m_extensions; }
    bool HasExtension(std::string_view extension) const;

    void SetViewFactory(ViewFactory makeView) { m_make_view = std::move(makeView); }
    void SetDocumentFactory(DocumentFactory makeDocument) {
        m_make_document = std::move(makeDocument);
    }
    bool HasDocuments() const { return static_cast<bool>(m_make_document); }

    // Where frames go and what views are given; set when the main window exists.
    void Attach(QMdiArea* area, WindowCommands* commands,
                std::function<void(const std::string&)> addToRecentFiles);

    // A frame and its view, inside the MDI area but not yet shown, for doc (null
    // for a single-instance window); null when the frame or view cannot be made.
    CChildFrame* CreateNewFrame(CDocument* doc);
    // Opens path (a new document when path is empty) in a new window, shown and
    // active; null, after the framework's message, when it cannot be opened.
    CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    // A second window on an open document (Window > New Window).
    CChildFrame* NewWindowOn(CDocument& doc);

    std::vector<CDocument*> Documents() const;

    static constexpr const char* kFailedToOpen = "Failed to open document.";
    static constexpr const char* kFailedToCreate = "Failed to create empty document.";

private:
    friend class CChildFrame;
    friend class CDocument;
    void FrameClosed(CChildFrame* frame, CDocument* doc);
    void ShowFrame(CChildFrame* frame, CDocument* doc);

    MenuKind m_menus;
    DocumentStrings m_strings;
    std::string m_extensions;
    FrameFactory m_make_frame;
    DocumentFactory m_make_document;
    ViewFactory m_make_view;
    QMdiArea* m_area = nullptr;
    WindowCommands* m_commands = nullptr;
    std::function<void(const std::string&)> m_add_to_recent;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    int m_untitled = 0; // numbers the titles of new documents
};

// The extension that chooses a template: the text after the last '.' of the whole
// path, lower-cased; "" when there is none. A dot in a directory name counts too.
std::string ExtensionForTemplate(std::string_view path);
// The first of the templates whose extension list holds the extension; the
// fallback when none does (the empty extension never matches).
std::size_t ChooseTemplate(std::span<const CDocTemplate* const> templates, std::string_view path,
                           std::size_t fallback);
// The path as the framework keeps documents under: absolute and without "." and
// ".." parts; symbolic links are not followed.
std::string FullDocumentPath(const std::string& path);

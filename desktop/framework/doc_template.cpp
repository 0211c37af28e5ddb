/*
 * Picks a template for a path, opens documents in MDI windows and removes them again.
 * OpenDocumentFile makes the document, builds its frame and view through CreateNewFrame, loads the
 * content and shows the window last. The template owns its documents in m_documents, while
 * documents and frames point at each other with plain pointers that must be unlinked before either
 * is deleted. Attach has to come before the first window, because CreateNewFrame gives null
 * without an area and commands.
 */
#include "desktop/framework/doc_template.h"

#include <QLabel>
#include <QMdiArea>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/document.h"
#include "desktop/framework/form_view.h"
#include "platform/ui_services.h"

DocumentStrings ParseDocumentStrings(std::string_view text) {
    DocumentStrings strings;
    // The window title comes first; the file type's id and name after the last.
    std::string* const fields[] = {nullptr, &strings.docName, &strings.fileNewName,
                                   &strings.filterName, &strings.filterExt};
    // The null entry skips the window title. "\nScript\nNew" leaves the title unread, sets docName
    // to "Script" and fileNewName to "New", and the fields after the last line stay empty.
    for (std::string* field : fields) {
        const std::size_t end = text.find('\n');
        if (field)
            *field = std::string(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return strings;
}

std::string ExtensionForTemplate(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // For "v1.2/take" this gives "2/take", which no list of plain extensions holds, so
    // ChooseTemplate falls back.
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::size_t ChooseTemplate(std::span<const CDocTemplate* const> templates, std::string_view path,
                           std::size_t fallback) {
    const std::string extension = ExtensionForTemplate(path);
    if (!extension.empty())
        for (std::size_t row = 0; row < templates.size(); ++row)
            if (templates[row]->HasExtension(extension))
                return row;
    return fallback;
}

std::string FullDocumentPath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code ec;
    // With an error code the call does not throw for a failed lookup, and the path as given is
    // then normalized instead. "/a/./b/../c" becomes "/a/c".
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

namespace {
constexpr int kCascadeSteps = 8;

// Where a new window goes: a title bar's height below and right of the one made
// before it, as desktop MDI areas cascade them, so that none hides another whole.
QPoint CascadePosition(const QMdiArea& area, const QWidget& frame) {
    const int step = frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame);
    // The frame must already be in the area, so that the first window gets 0. With a step of 30
    // the third goes to 60, 60, and the ninth starts again at the corner.
    const int n = static_cast<int>(area.subWindowList().size()) - 1; // the new one is listed
    return {(n % kCascadeSteps) * step, (n % kCascadeSteps) * step};
}
} // namespace

CDocTemplate::CDocTemplate(MenuKind menus, std::string_view documentStrings, std::string extensions,
                           FrameFactory makeFrame, DocumentFactory makeDocument)
    : m_menus(menus), m_strings(ParseDocumentStrings(documentStrings)),
      m_extensions(std::move(extensions)), m_make_frame(std::move(makeFrame)),
      m_make_document(std::move(makeDocument)) {}

CDocTemplate::~CDocTemplate() = default;

bool CDocTemplate::HasExtension(std::string_view extension) const {
    std::string_view list = m_extensions;
    while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        // Whole entries are compared, so "x" does not match a list of "xa scr". The test for empty
        // matters when two blanks in a row leave an empty entry.
        if (list.substr(0, blank) == extension && !extension.empty())
            return true;
        if (blank == std::string_view::npos)
            break;
        list.remove_prefix(blank + 1);
    }
    return false;
}

void CDocTemplate::Attach(QMdiArea* area, WindowCommands* commands,
                          std::function<void(const std::string&)> addToRecentFiles) {
    m_area = area;
    m_commands = commands;
    m_add_to_recent = std::move(addToRecentFiles);
}

std::vector<CDocument*> CDocTemplate::Documents() const {
    std::vector<CDocument*> documents;
    for (const auto& doc : m_documents)
        documents.push_back(doc.get());
    return documents;
}

CChildFrame* CDocTemplate::CreateNewFrame(CDocument* doc) {
    if (!m_area || !m_commands || !m_make_frame)
        return nullptr;
    CChildFrame* frame = m_make_frame();
    if (!frame)
        return nullptr;
    frame->m_template = this;
    frame->m_document = doc;
    // The frame is linked before the view is made, so the view factory and OnCreate already find
    // it among the document's frames.
    if (doc)
        doc->m_frames.push_back(frame);
    QWidget* view = m_make_view ? m_make_view(ViewContext{*m_commands, doc}) : nullptr;
    if (!view) // this window's form is not built: an empty one
        view = new QWidget;
    frame->setWidget(view);
    m_area->addSubWindow(frame);
    frame->move(CascadePosition(*m_area, *frame));
    frame->UpdateTitle();
    bool created = true;
    // A form can refuse in OnCreate. Any other widget has no such step, and its frame is fitted to
    // the size hint, at least 200 by 80.
    if (auto* form = dynamic_cast<CFormView*>(view))
        created = form->OnCreate();
    else
        frame->FitToView(QRect(QPoint(), view->sizeHint().expandedTo(QSize(200, 80))));
    if (!created) {
        if (doc)
            std::erase(doc->m_frames, frame);
        // FrameClosed returns at once for a null document, so a frame that passes on m_document
        // while it is deleted cannot take the caller's document with it.
        frame->m_document = nullptr;
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::ShowFrame(CChildFrame* frame, CDocument* doc) {
    if (doc)
        if (auto* form = dynamic_cast<CFormView*>(frame->widget()))
            form->OnInitialUpdate();
    frame->show();
    frame->ActivateFrame();
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    if (!m_make_document)
        return nullptr;
    m_documents.push_back(m_make_document());
    // The pointer stays good when m_documents grows, since the vector moves its unique_ptrs and
    // not the documents.
    CDocument* doc = m_documents.back().get();
    doc->m_template = this;
    const auto drop = [&](const char* message) {
        // Runs over a copy, so the loop holds even if deleting a frame changes m_frames. The
        // frames go before the document they point at, and the message comes once both are gone.
        for (CChildFrame* frame : std::vector<CChildFrame*>(doc->m_frames)) {
            frame->m_document = nullptr;
            delete frame;
        }
        std::erase_if(m_documents, [&](const auto& d) { return d.get() == doc; });
        Ui().MessageBox(m_area ? m_area->window() : nullptr, message, "Vantrel",
                        MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    };
    CChildFrame* frame = CreateNewFrame(doc);
    if (!frame)
        return drop(path.empty() ? kFailedToCreate : kFailedToOpen);
    bool opened = false;
    try {
        if (path.empty()) {
            opened = doc->OnNewDocument();
            // The counter moves only after success, so a failed new document uses up no number.
            // The first title for "Script" is "Script1".
            if (opened)
                doc->SetTitle(m_strings.docName + std::to_string(++m_untitled));
        } else {
            opened = doc->OnOpenDocument(path);
        }
    } catch (const std::exception&) {
        opened = false; // the factories' file exception: the reader has said why
    }
    if (!opened)
        return drop(path.empty() ? kFailedToCreate : kFailedToOpen);
    if (!path.empty()) {
        // Cleared after the load, so the document starts out unmodified whatever the reading did
        // to the flag.
        doc->SetModifiedFlag(false);
        doc->SetPathName(FullDocumentPath(path));
    }
    // Without makeVisible the window exists but stays hidden, and its form gets no OnInitialUpdate
    // from here.
    if (makeVisible)
        ShowFrame(frame, doc);
    return doc;
}

CChildFrame* CDocTemplate::NewWindowOn(CDocument& doc) {
    CChildFrame* frame = CreateNewFrame(&doc);
    if (frame) {
        // CreateNewFrame updated the title of the new frame alone; this covers the document's
        // other windows too.
        doc.UpdateFrameTitles();
        ShowFrame(frame, &doc);
    }
    return frame;
}

void CDocTemplate::FrameClosed(CChildFrame* frame, CDocument* doc) {
    if (!doc)
        return;
    std::erase(doc->m_frames, frame);
    // Erasing the last window's document destroys it, so a caller must not use doc after this
    // returns.
    if (doc->m_frames.empty())
        std::erase_if(m_documents, [&](const auto& d) { return d.get() == doc; });
    else
        doc->UpdateFrameTitles();
}

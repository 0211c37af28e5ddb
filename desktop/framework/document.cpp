/*
 * Saving runs from SaveModified through DoFileSave to DoSave, which settles on a path and hands it
 * to the virtual OnSaveDocument. Taking a path also renames the document, and a new title is
 * passed on to every frame in m_frames.
 */
#include "desktop/framework/document.h"

#include <filesystem>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/doc_template.h"
#include "desktop/framework/qt_ui_services.h"

void CDocument::SetPathName(const std::string& fullPath) {
    m_path = fullPath;
    SetTitle(std::filesystem::path(fullPath).filename().string());
    if (m_template && m_template->m_add_to_recent)
        m_template->m_add_to_recent(fullPath);
}

void CDocument::SetTitle(const std::string& title) {
    m_title = title;
    UpdateFrameTitles();
}

void CDocument::UpdateFrameTitles() {
    for (CChildFrame* frame : m_frames)
        frame->UpdateTitle();
}

bool CDocument::SaveModified() {
    if (!IsModified())
        return true;
    // A document not yet saved has no path, so the question names its title.
    const std::string name = m_path.empty() ? m_title : m_path;
    QWidget* owner = m_frames.empty() ? nullptr : m_frames.front()->window();
    switch (Ui().MessageBox(owner, "Save changes to " + name + "?", "Vantrel",
                            MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return DoFileSave();
    // No lets the close go on; the changes are dropped with the modified flag still set.
    default:
        return true;
    }
}

bool CDocument::DoFileSave() {
    return DoSave(m_path.empty());
}

bool CDocument::DoSave(bool askForName) {
    std::string path = m_path;
    if (askForName) {
        std::string filter;
        if (m_template && !m_template->Strings().filterName.empty())
            filter =
                m_template->Strings().filterName + "|*" + m_template->Strings().filterExt + "|";
        // A template with name "Script" and extension ".txt" gives "Script|*.txt|Any (*.*)|*.*||".
        filter += "Any (*.*)|*.*||";
        QWidget* owner = m_frames.empty() ? nullptr : m_frames.front()->window();
        const std::optional<std::string> chosen = DesktopUi().GetSaveFileName(owner, filter);
        if (!chosen)
            return false;
        path = FullDocumentPath(*chosen);
    }
    // The flag and the path change only after a successful write, so a failed Save As leaves the
    // document modified under its old path.
    if (!OnSaveDocument(path))
        return false; // the document has reported why
    SetModifiedFlag(false);
    SetPathName(path);
    return true;
}

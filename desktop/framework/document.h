#pragma once
// The document of a document window (video, sound, script): what the window shows
// of one file. Documents live in their template from opening until their last
// frame has closed; the frames show the document's title.

#include <string>
#include <vector>

#include "platform/ui_services.h"

class CChildFrame;
class CDocTemplate;

class CDocument {
public:
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // The framework's steps; false fails them. Opening may also throw (the file
    // factories' CFileException); the template reports either as a failed open.
    virtual bool OnNewDocument() { return true; }
    virtual bool OnOpenDocument(const std::string& /*path*/) { return true; }
    // Documents that have nothing to save leave the file alone.
    virtual bool OnSaveDocument(const std::string& /*path*/) { return true; }
    virtual bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified) { m_modified = modified; }
    // What the file factories may take from an open document of their file.
    virtual OpenDocumentInfo Info() const { return {}; }

    // The full path under which the document was opened or saved; "" for new.
    const std::string& GetPathName() const { return m_path; }
    void SetPathName(const std::string& fullPath);
    // The file's name, or the template's document name and a number for a new one.
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);

    CDocTemplate* GetDocTemplate() const { return m_template; }
    const std::vector<CChildFrame*>& Frames() const { return m_frames; }

    // Before the last window closes: a modified document asks whether to save
    // ("Save changes to ...?"). False when the user cancels or the save failed.
    virtual bool SaveModified();
    // Save (to the document's path, else asking for one) and Save As.
    bool DoFileSave();
    bool DoSave(bool askForName);

protected:
    CDocument() = default;

private:
    friend class CDocTemplate;
    friend class CChildFrame;
    void UpdateFrameTitles();

    CDocTemplate* m_template = nullptr;
    std::vector<CChildFrame*> m_frames;
    std::string m_path;
    std::string m_title;
    bool m_modified = false;
};

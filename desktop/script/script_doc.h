#pragma once
// The document of a Script window: a script file. Scripts up to kScriptEditLimit
// bytes are held as editable text, which every window on the document shows and
// edits (so whichever window was typed in, Save stores it); a larger file is shown
// read-only from disk and has nothing to save.

#include <QTextDocument>
#include <cstdint>
#include <string>

#include "desktop/framework/document.h"
#include "desktop/script/script_text.h"

// Largest script held in the editor; one byte more opens read-only.
inline constexpr std::uintmax_t kScriptEditLimit = 7168;

class CScriptDoc : public CDocument {
public:
    CScriptDoc();
    ~CScriptDoc() override;

    bool OnNewDocument() override;
    // Takes the script's path; reads the file into the text when it is small
    // enough. False when the file cannot be read.
    bool OnOpenDocument(const std::string& path) override;
    // Writes the text's bytes through a temporary file; a read-only script is
    // copied to a new name and left alone under its own. False, after a message,
    // when the old file had to be kept.
    bool OnSaveDocument(const std::string& path) override;
    bool IsModified() const override;
    void SetModifiedFlag(bool modified) override;

    // The path of the file that was opened ("" for a new script).
    const std::string& ScriptPath() const { return m_script_path; }
    bool IsViewerMode() const { return m_viewer; }
    QTextDocument& Text() { return m_text; }
    ScriptLineEnds LineEnds() const { return m_line_ends; }
    // The text's bytes as the file would hold them; false in viewer mode.
    bool GetEditText(std::string& bytes) const;

private:
    QTextDocument m_text;
    ScriptLineEnds m_line_ends = ScriptLineEnds::Lf;
    std::string m_script_path;
    bool m_viewer = false;
};

// The editor's text as UTF-16 with its lines joined by line feeds; positions in it
// are the text cursor's positions.
std::u16string ScriptDocumentText(const QTextDocument& text);

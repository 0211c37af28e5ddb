#include "desktop/script/script_doc.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/framework/child_frame.h"
#include "desktop/framework/doc_template.h"
#include "desktop/framework/file_replace.h"
#include "platform/regular_file.h"
#include "platform/stdio_file.h"
#include "platform/ui_services.h"

namespace {

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path) {
    // Only a regular file: nothing that could block the open or never end.
    const StdioFile file(OpenRegularFile(path, "rb"));
    if (!file)
        return std::nullopt;
    std::string bytes;
    char chunk[1 << 14];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, got);
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

} // namespace

CScriptDoc::CScriptDoc() {
    m_text.setDocumentLayout(new QPlainTextDocumentLayout(&m_text));
    m_text.setUndoRedoEnabled(true);
}

CScriptDoc::~CScriptDoc() = default;

bool CScriptDoc::OnNewDocument() {
    m_text.clear();
    m_text.setModified(false);
    m_script_path.clear();
    m_viewer = false;
    return true;
}

bool CScriptDoc::OnOpenDocument(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kScriptEditLimit) {
        // Shown from disk; it must still be readable.
        if (!StdioFile(OpenRegularFile(path, "rb")))
            return false;
        m_viewer = true;
        m_script_path = path;
        return true;
    }
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes)
        return false;
    const ScriptEditText edit = DecodeScriptBytes(*bytes);
    m_line_ends = edit.lineEnds;
    // Loading is no edit the user could undo.
    m_text.setUndoRedoEnabled(false);
    // Taken as it stands: QString::fromUtf16 would read a leading U+FEFF, or the
    // bytes FF FE, as a byte-order mark and drop or swap what follows.
    m_text.setPlainText(QString(reinterpret_cast<const QChar*>(edit.text.data()),
                                static_cast<qsizetype>(edit.text.size())));
    m_text.setUndoRedoEnabled(true);
    m_text.setModified(false);
    m_viewer = false;
    m_script_path = path;
    return true;
}

bool CScriptDoc::GetEditText(std::string& bytes) const {
    if (m_viewer) {
        bytes.clear();
        return false;
    }
    bytes = EncodeScriptText(ScriptDocumentText(m_text), m_line_ends);
    return true;
}

bool CScriptDoc::OnSaveDocument(const std::string& path) {
    std::string bytes;
    bool saved;
    if (GetEditText(bytes)) {
        saved = WriteFileReplacing(path, bytes);
    } else {
        // The shown file is what there is: under its own name it stays untouched.
        if (FullDocumentPath(path) == FullDocumentPath(m_script_path))
            return true;
        saved = CopyFileReplacing(path, m_script_path);
    }
    if (saved)
        return true;
    const std::string message = "Cannot save \"" + path + "\": " + std::strerror(errno);
    QWidget* owner = Frames().empty() ? nullptr : Frames().front()->window();
    Ui().MessageBox(owner, message, "Vantrel", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool CScriptDoc::IsModified() const {
    return CDocument::IsModified() || (!m_viewer && m_text.isModified());
}

void CScriptDoc::SetModifiedFlag(bool modified) {
    if (!m_viewer)
        m_text.setModified(modified);
    CDocument::SetModifiedFlag(modified);
}

std::u16string ScriptDocumentText(const QTextDocument& text) {
    std::u16string joined;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block != text.begin())
            joined.push_back(u'\n');
        const QString line = block.text();
        joined.append(reinterpret_cast<const char16_t*>(line.utf16()),
                      static_cast<std::size_t>(line.size()));
    }
    return joined;
}

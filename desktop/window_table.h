#pragma once
// The program's windows, one row each: what its template is made of (the menu
// resource, the document strings, the extensions it opens, the frame kind, the
// view and, for the document windows, the document) and, for the six single
// windows, the command that opens them. A new window joins with one row here and
// its DocumentKind or WindowSlot.

#include <cstddef>
#include <memory>
#include <span>
#include <variant>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/window_commands.h"

class CDocument;
class QWidget;

// The document windows, whose templates open files.
enum class DocumentKind : std::size_t { Video, Sound, Script };

struct WindowRow {
    std::variant<DocumentKind, WindowSlot> window;
    int resource; // the template's menu and document string
    const char* strings;
    const char* extensions; // blank-separated; "" for the single windows
    FrameKind frame;
    QWidget* (*makeView)(const ViewContext&);
    std::unique_ptr<CDocument> (*makeDocument)(); // null for the single windows
    int command;    // the single window's View command; 0 for the others
    bool raiseOpen; // the command brings the open window to the front
};

// In template order: the document windows, then the single windows by slot.
std::span<const WindowRow> WindowTable();
std::size_t TemplateIndex(DocumentKind kind);
std::size_t TemplateIndex(WindowSlot slot);
// The single window that command opens; null when it opens none.
const WindowRow* SingleWindowOfCommand(int command);

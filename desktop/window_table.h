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
#include "desktop/framework/menu_kind.h"
#include "desktop/framework/window_commands.h"

class CDocument;
class QWidget;

inline constexpr const char* kSingleWindowStrings =
    "\nMovie\n\n\n\nVantrel.Document\nVantr Document";

// The document windows, whose templates open files.
enum class DocumentKind : std::size_t { Video, Sound, Script };

// The single windows share the menus and the document string of no document.
struct WindowRow {
    std::variant<DocumentKind, WindowSlot> window;
    MenuKind menus = MenuKind::Child;
    const char* strings = kSingleWindowStrings;
    const char* extensions = ""; // blank-separated
    FrameKind frame;
    QWidget* (*makeView)(const ViewContext&) = nullptr;
    std::unique_ptr<CDocument> (*makeDocument)() = nullptr; // document windows only
    int command = 0;                                        // the single window's View command
    bool raiseOpen = false; // the command brings the open window to the front
};

// In template order: the document windows, then the single windows by slot.
std::span<const WindowRow> WindowTable();
std::size_t TemplateIndex(DocumentKind kind);
std::size_t TemplateIndex(WindowSlot slot);
// The single window that command opens; null when it opens none.
const WindowRow* SingleWindowOfCommand(int command);

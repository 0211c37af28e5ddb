/*
 * Holds the menus, the tool bar order and the command texts as fixed tables of command ids, and
 * hands them out by value, span or pointer. A menu or button list carries ids only; whoever shows
 * one looks up its wording with FindCommandText and splits the prompt with StatusPrompt and
 * ToolTip. A command added to a menu or to the tool bar therefore needs a row in kTexts as well.
 */
#include "desktop/main_frame/menus.h"

#include <algorithm>
#include <array>

#include "desktop/framework/command_ids.h"

using namespace command;

namespace {

// Shared by the menu sets below, which copy it. It holds a vector and so is built at program
// start: MenusOf must not be called from another file's static initializer, which may run earlier.
const MenuSpec kViewMenu{"&View",
                         {kConversion, kVideoSound, kMultiChannel, kMenuSeparator, kKovaParameters,
                          kQMatrix, kXaParameters}};
const MenuSpec kSettingMenu{"Setting", {kGeneralSetting}};
const MenuSpec kHelpMenu{"&Help", {kAppAbout}};

// The tab and the newline inside these strings are separators that the readers split on, so each
// prompt keeps exactly one newline. Separators and list entries have no row.
constexpr std::array kTexts{
    CommandText{kFileNew, "&New\tCtrl+N", "Create a new script\nNew"},
    CommandText{kFileOpen, "&Open...\tCtrl+O", "Open an existing file\nOpen"},
    CommandText{kFileClose, "&Close", "Close the active window\nClose"},
    CommandText{kFileSave, "&Save\tCtrl+S", "Save the active document\nSave"},
    CommandText{kFileSaveAs, "Save &As...", "Save the active document under a new name\nSave As"},
    CommandText{kFilePrint, "&Print...\tCtrl+P", "Print the active document\nPrint"},
    CommandText{kFilePrintPreview, "Print Pre&view",
                "Show the pages as they will print\nPrint Preview"},
    CommandText{kFilePrintSetup, "P&rint Setup...",
                "Choose the printer and its options\nPrint Setup"},
    CommandText{kAppExit, "E&xit", "Quit the program, asking to save documents\nExit"},
    CommandText{kEditUndo, "&Undo\tCtrl+Z", "Undo the last change\nUndo"},
    CommandText{kEditCut, "Cu&t\tCtrl+X", "Cut the selection to the clipboard\nCut"},
    CommandText{kEditCopy, "&Copy\tCtrl+C", "Copy the selection to the clipboard\nCopy"},
    CommandText{kEditPaste, "&Paste\tCtrl+V", "Insert the clipboard's contents\nPaste"},
    CommandText{kConversion, "Conversion", "Open \"Conversion\" window\nConversion"},
    CommandText{kVideoSound, "Video + Sound", "Open \"Video+Sound\" window\nVideo+Sound"},
    CommandText{kMultiChannel, "Multi Channel", "Open \"Multi Channel\" window\nMulti Channel"},
    CommandText{kKovaParameters, "KOVA Parameters", "Open \"KOVA Parameters\" window\nKOVA"},
    CommandText{kQMatrix, "KOVA Parameter - Q Matrix",
                "Open \"KOVA Parameter - Q Matrix\" window\nQ Matrix"},
    CommandText{kXaParameters, "XA Parameters", "Open \"XA Parameters\" window\nXA"},
    CommandText{kGeneralSetting, "General Setting", nullptr},
    CommandText{kWindowNew, "&New Window",
                "Open another window on the active document\nNew Window"},
    CommandText{kWindowCascade, "&Cascade", "Arrange the windows so that they overlap\nCascade"},
    CommandText{kWindowTile, "&Tile", "Arrange the windows side by side\nTile"},
    CommandText{kWindowArrange, "&Arrange Icons", "Line up the minimized windows\nArrange Icons"},
    CommandText{kAppAbout, "&About Vantrel...", "Show the program's version\nAbout"},
};

// The element type is deduced from the entries, so all of them must be int for ToolBarButtons to
// return the array as a span of int.
constexpr std::array kToolBar{kFileNew,    kFileOpen,     kMenuSeparator, kEditCut,
                              kEditCopy,   kEditPaste,    kMenuSeparator, kConversion,
                              kVideoSound, kMultiChannel, kMenuSeparator, kKovaParameters,
                              kQMatrix,    kXaParameters, kMenuSeparator, kAppAbout};

// The menus shared by the Child and Sound kinds, which differ only in whether the Window menu
// offers New Window.
std::vector<MenuSpec> ChildMenus(bool newWindow) {
    MenuSpec window{"&Window", {kWindowCascade, kWindowTile, kWindowArrange, kMenuWindowList}};
    // Put in front, the entry gives New Window, Cascade, Tile, Arrange Icons and the window list,
    // the same order as the Script kind's Window menu.
    if (newWindow)
        window.entries.insert(window.entries.begin(), kWindowNew);
    return {{"&File",
             {kFileNew, kFileOpen, kFileClose, kMenuSeparator, kMenuRecentFiles, kMenuSeparator,
              kAppExit}},
            kViewMenu,
            window,
            kSettingMenu,
            kHelpMenu};
}

} // namespace

// Each call builds a fresh vector, so a caller may change its copy without touching the shared
// menus.
std::vector<MenuSpec> MenusOf(MenuKind kind) {
    switch (kind) {
    case MenuKind::Child:
        return ChildMenus(false);
    case MenuKind::Sound:
        return ChildMenus(true);
    case MenuKind::Script:
        return {
            {"&File",
             {kFileNew, kFileOpen, kFileClose, kFileSave, kFileSaveAs, kMenuSeparator, kFilePrint,
              kFilePrintPreview, kFilePrintSetup, kMenuSeparator, kMenuRecentFiles, kMenuSeparator,
              kAppExit}},
            {"&Edit", {kEditUndo, kMenuSeparator, kEditCut, kEditCopy, kEditPaste}},
            kViewMenu,
            {"&Window", {kWindowNew, kWindowCascade, kWindowTile, kWindowArrange, kMenuWindowList}},
            kSettingMenu,
            kHelpMenu};
    // Main leaves the switch for the return below, which also serves a value outside the
    // enumeration. With no default label, the compiler can warn about a kind that is added but not
    // handled.
    case MenuKind::Main:
        break;
    }
    return {{"&File",
             {kFileNew, kFileOpen, kMenuSeparator, kFilePrintSetup, kMenuSeparator,
              kMenuRecentFiles, kMenuSeparator, kAppExit}},
            kViewMenu,
            kSettingMenu,
            kHelpMenu};
}

std::span<const CommandText> CommandTexts() {
    return kTexts;
}

// A linear search by id that returns the first match, so a duplicate row would never be found. The
// pointer goes into the static table and stays valid for the whole run; null means the id has no
// row, as with kMenuSeparator.
const CommandText* FindCommandText(int id) {
    const auto it = std::ranges::find(kTexts, id, &CommandText::id);
    return it == kTexts.end() ? nullptr : &*it;
}

std::span<const int> ToolBarButtons() {
    return kToolBar;
}

std::string_view StatusPrompt(const CommandText& text) {
    // A string_view must not be built from a null pointer, and General Setting has a null prompt.
    if (!text.prompt)
        return {};
    const std::string_view prompt = text.prompt;
    // Without a newline, find gives npos and the whole text is the status prompt.
    return prompt.substr(0, prompt.find('\n'));
}

std::string_view ToolTip(const CommandText& text) {
    if (!text.prompt)
        return {};
    const std::string_view prompt = text.prompt;
    const std::size_t newline = prompt.find('\n');
    // The npos test matters: npos + 1 wraps to 0, so a prompt without a newline would come back
    // whole as its own tip. For "Create a new script\nNew" the newline is at 19, and the text from
    // 20 on is "New".
    return newline == std::string_view::npos ? std::string_view() : prompt.substr(newline + 1);
}

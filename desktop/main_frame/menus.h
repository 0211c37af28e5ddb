#pragma once
// The menus of the main window, by the menu kind of the active window's template
// (Main when no child window is open), and the commands' texts, status prompts and
// tool tips.

#include <span>
#include <string_view>
#include <vector>

#include "desktop/framework/menu_kind.h"

// Entries that stand for a list rather than one command.
inline constexpr int kMenuSeparator = 0;
inline constexpr int kMenuRecentFiles = -1; // the recent-file entries
inline constexpr int kMenuWindowList = -2;  // the open windows

struct MenuSpec {
    const char* title;
    std::vector<int> entries; // command ids, separators and lists
};

std::vector<MenuSpec> MenusOf(MenuKind kind);

struct CommandText {
    int id;
    const char* menuText; // "&New\tCtrl+N": mnemonic, and the accelerator after a tab
    const char* prompt;   // "status line prompt\ntool tip"; null for none
};
// Every command that a menu or the tool bar shows.
std::span<const CommandText> CommandTexts();
const CommandText* FindCommandText(int id);

// The tool bar's buttons, left to right (kMenuSeparator between groups).
std::span<const int> ToolBarButtons();

// The two halves of a prompt.
std::string_view StatusPrompt(const CommandText& text);
std::string_view ToolTip(const CommandText& text);

#pragma once
// The menu bars the main window shows: one for the main window alone, and one for
// each kind of active child window.

enum class MenuKind {
    Main,   // no child window: File with Print Setup, View, Setting, Help
    Child,  // a job, parameter or video window: File with Close, and a Window menu
    Sound,  // as Child, with New Window first in the Window menu
    Script, // File with Save and Print, an Edit menu, and New Window
};

#pragma once
// The tool bar's button images and the program icon, drawn rather than loaded.

#include <QIcon>

QIcon ToolBarIcon(int commandId);
QIcon ProgramIcon();

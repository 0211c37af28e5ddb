#pragma once
// The video and sound windows in the template table.

class CDesktopApp;

void InstallViewerWindows(CDesktopApp& desktop);

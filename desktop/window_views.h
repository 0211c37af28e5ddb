#pragma once
// Where each window family gives the template table its views and documents.

class CDesktopApp;

void InstallWindowViews(CDesktopApp& desktop);

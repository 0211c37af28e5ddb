#pragma once
// A window whose controls are bound to fields of the settings. The desktop shell's
// form views implement it and register themselves in the application's view table
// while they are open.

class BoundView {
public:
    virtual ~BoundView() = default;
    // save true: the controls' values go into the bound fields; a value that fails
    // its check shows the window's message and leaves the later fields unchanged.
    // save false: the fields go into the controls. False when a check failed.
    virtual bool UpdateData(bool save) = 0;
};

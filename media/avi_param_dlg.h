#pragma once
// The AVI Parameters dialog: asks for the frame rate of an AVI file about to be
// written ("Uncompressed", "24bit Direct Color" is what will be written). There is
// no Cancel button; however it ends, the caller reads m_frameRate, which keeps its
// value unless OK accepted an integer.

#include <cstdint>
#include <string>

#include "platform/ui_services.h"

class CAviParamDlg {
public:
    explicit CAviParamDlg(WindowHandle parent = nullptr);
    // IDOK when OK accepted the entered value, else IDCANCEL.
    int DoModal();

    std::int32_t m_frameRate = 15;

private:
    WindowHandle m_parent;
};

// The dialog exchange's integer check: optional blanks, an optional sign, decimal
// digits, optional blanks, within the range of a 32-bit int.
bool ParseDialogInt(const std::string& text, std::int32_t& value);

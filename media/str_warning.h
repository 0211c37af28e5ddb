#pragma once
// Failure texts that name a file, for the STR and BS classes.

#include <string>

// Formats the one "%s" of format with name and passes the text to ReportWarning.
void ReportWarningNamed(const char* format, const std::string& name);

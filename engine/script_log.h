#pragma once
// The script log, opened by the Script window around a run: the run's header
// lines go in through WriteScriptLog, and while it is open every text that reaches
// the default warning handler is a line in it instead of a box. One log at a time.

// Opens the file for appending; false (the log stays closed) when it cannot be
// opened. The caller reports that.
bool OpenScriptLog(const char* fileName);
void CloseScriptLog();
// Writes the text exactly as given, unflushed; false while the log is closed.
bool WriteScriptLog(const char* text);
bool ScriptLogIsOpen();

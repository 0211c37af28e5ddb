#pragma once
// File-dialog filters are written as the windows' texts give them,
// "Name (*.a;*.b)|*.a;*.b|Any (*.*)|*.*||"; Qt's dialogs take "Name (*.a *.b);;Any (*)".

#include <string>
#include <string_view>

// Each name keeps its text before its own pattern list, and "*.*" becomes "*": on
// Linux "*.*" would hide every file without a dot.
std::string QtFileFilter(std::string_view pairs);

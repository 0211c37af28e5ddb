#pragma once
// The lines a Script-window run writes into the script log before it starts:
//     ==============================
//     === Tue Mar 03 03:04:05 PM ===
//     ==============================
// with English names, a zero-padded day and a 12-hour clock (hours 0 to 11 stay as
// they are with AM, so midnight shows as 00; 12 is PM; 13 to 23 become 1 to 11 PM).

#include <ctime>
#include <string>

std::string ScriptLogHeader(const std::tm& local);

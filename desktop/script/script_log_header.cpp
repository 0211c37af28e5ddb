/*
 * Formats a broken-down time as one line between two rules; each of the three ends with its own
 * line feed, so the result can be written to the log as it is.
 */
#include "desktop/script/script_log_header.h"

#include "platform/message_text.h"

namespace {

// Indexed by tm_wday and tm_mon, which both count from 0: 2 is Tue here and Mar below.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kRule = "==============================\n";

// A field out of its range shows as "???" rather than reading past the names.
const char* Name(const char* const* names, int count, int index) {
    return index >= 0 && index < count ? names[index] : "???";
}

} // namespace

std::string ScriptLogHeader(const std::tm& local) {
    const bool pm = local.tm_hour >= 12;
    const int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
    return std::string(kRule) +
           MessageText("=== %s %s %02d %02d:%02d:%02d %s ===\n", Name(kWeekdays, 7, local.tm_wday),
                       Name(kMonths, 12, local.tm_mon), local.tm_mday, hour, local.tm_min,
                       local.tm_sec, pm ? "PM" : "AM") +
           kRule;
}

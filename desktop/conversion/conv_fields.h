#pragma once
// The Conversion window's fields and the rules its handlers follow, apart from any
// widget: which buttons are in use, the target list of an input format, and how the
// output name follows the input name.

#include <optional>
#include <string>
#include <vector>

struct ConvFields {
    std::string m_in_name;
    std::string m_out_name;
    std::string m_in_format;
    std::string m_out_format;
    std::string m_caption;
    bool m_busy = false; // a job runs: "Go" off, "Cancel" on; Cancel clears it
};

struct ConvControlStates {
    bool attributes = false;
    bool go = false;
    bool cancel = false;
};
ConvControlStates ConvControls(const ConvFields& f);

// The formats the input format converts to, in table order; nothing when it has
// none (the output list then keeps its entries).
std::optional<std::vector<std::string>> OutputFormatsOf(const std::string& inFormat);
// The format a file name's extension names; "" when none.
std::string FormatOfName(const std::string& name);
// name with the extension of format; no extension at all while format is "".
std::string NameWithFormatExtension(const std::string& name, const std::string& format);

enum class ParameterWindow { None, Kova, Xa };
// The window "Attributes" opens for an output format.
ParameterWindow AttributesWindowOf(const std::string& outFormat);

// The output dialog's filter.
inline constexpr const char* kConvOutputFilter =
    "All (*.str;*.avi;*.bs;*.xa)|*.str;*.avi;*.bs;*.xa|Zentra str (*.str)|*.str|Microsoft avi "
    "(*.avi)|*.avi|Zentra bs (*.bs)|*.bs|Zentra xa (*.xa)|*.xa|Any (*.*)|*.*||";

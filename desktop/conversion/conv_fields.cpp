/*
 * Answers the window's questions from the field strings alone, holding no state here: button
 * states come from the fields, while format lists and extensions come from the media format table.
 */
#include "desktop/conversion/conv_fields.h"

#include "media/format_table.h"

ConvControlStates ConvControls(const ConvFields& f) {
    ConvControlStates c;
    c.attributes = !f.m_out_format.empty() && FormatHasAttributes(f.m_out_format.c_str());
    const bool ready = !f.m_in_name.empty() && !f.m_in_format.empty() && !f.m_out_name.empty() &&
                       !f.m_out_format.empty() && f.m_in_name != f.m_out_name;
    // m_busy picks which of the two can be on, so they are never on together; an empty field or
    // equal names turns both off.
    c.go = !f.m_busy && ready;
    c.cancel = f.m_busy && ready;
    return c;
}

std::optional<std::vector<std::string>> OutputFormatsOf(const std::string& inFormat) {
    const char* const* targets = TargetFormats(inFormat.c_str());
    if (!targets)
        return std::nullopt;
    std::vector<std::string> names;
    // A null pointer ends the list, so a target list with no entries gives an empty vector, not
    // nullopt.
    for (; *targets; ++targets)
        names.emplace_back(*targets);
    return names;
}

std::string FormatOfName(const std::string& name) {
    std::string format;
    FormatOfFileName(name, format);
    return format;
}

std::string NameWithFormatExtension(const std::string& name, const std::string& format) {
    std::string extension;
    ExtensionOfFormat(format, extension);
    std::string result;
    ReplaceExtension(name, extension, result);
    return result;
}

// Str and bs share one window; an empty or other format gives None.
ParameterWindow AttributesWindowOf(const std::string& outFormat) {
    if (outFormat == kFormatStr || outFormat == kFormatBs)
        return ParameterWindow::Kova;
    if (outFormat == kFormatXa)
        return ParameterWindow::Xa;
    return ParameterWindow::None;
}

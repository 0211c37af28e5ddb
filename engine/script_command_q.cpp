// SetQ and SetDefaultQ: the codec's working Q matrices for the rest of the pass.
#include <array>
#include <cstdint>
#include <limits>

#include "engine/q_matrix.h"
#include "engine/script_command_routines.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

namespace {

// The SetQ row of the command table demands 66 words: the name, the block word and these 64
// values, so the index 2 + i below ends at words[65].
constexpr std::size_t kQValues = 64;

} // namespace

// A bad block word ends the statement at once, while bad matrix values are each reported before it
// fails.
bool RunSetQCommand(ScriptRunContext& run, ScriptWords words) {
    std::uint32_t luma = 0;
    if (!ParseQBlock(&luma, words[1].c_str(), run.WordErrors()))
        return false;
    std::array<std::uint8_t, kQValues> values{};
    bool ok = true;
    for (std::size_t i = 0; i < kQValues; ++i) {
        const std::string& word = words[2 + i];
        const auto n = ReadLeadingNumber(word);
        // Zero passes this test and is raised to 1 below; 255 is the largest value kept, and 256
        // is reported.
        if (!n || n->value > std::numeric_limits<std::uint8_t>::max()) {
            run.WordErrors().ReportWordError(("Invalid Q value: " + word).c_str());
            ok = false;
            continue;
        }
        // The encoder divides by every entry.
        values[i] = static_cast<std::uint8_t>(n->value == 0 ? 1 : n->value);
    }
    // The short circuit keeps a matrix with a refused entry from reaching KovaSetQ.
    return ok && KovaSetQ(luma != 0, values);
}

bool RunSetDefaultQCommand(ScriptRunContext& run, ScriptWords words) {
    std::uint32_t luma = 0;
    if (!ParseQBlock(&luma, words[1].c_str(), run.WordErrors()))
        return false;
    return KovaSetDefaultQ(luma != 0);
}

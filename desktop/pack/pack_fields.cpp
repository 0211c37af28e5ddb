/*
 * Works out from the form's fields alone how many rows count and which controls are available.
 */
#include "desktop/pack/pack_fields.h"

#include <algorithm>

#include "desktop/framework/data_exchange.h"

int TotalChannels(const PackFields& fields) {
    // The list offers only valid counts; anything else counts no row rather than
    // reach past the 32 records.
    const auto n = ParseFormInteger(fields.m_total_text);
    if (!n)
        return 0;
    // Clamped while still long long, so a huge number cannot overflow the int: "100" gives 32 and
    // "-3" gives 0.
    return static_cast<int>(std::clamp<long long>(*n, 0, kMaxPackChannels));
}

PackControlStates PackControls(const PackFields& fields) {
    const int n = TotalChannels(fields);
    PackControlStates c{};
    bool named = false;
    for (int i = 0; i < static_cast<int>(kMaxPackChannels); ++i) {
        const PackRowFields& row = fields.m_rows[static_cast<std::size_t>(i)];
        c.rowEnabled[static_cast<std::size_t>(i)] = i < n;
        c.lengthShown[static_cast<std::size_t>(i)] = row.m_termination != 0;
        // With a total of 2, a name in the third row alone does not enable Go.
        if (i < n && !row.m_name.empty())
            named = true;
    }
    const bool allowed = named && !fields.m_output_name.empty();
    // Go and Cancel are never enabled together, and without the names neither is.
    c.go = !fields.m_busy && allowed;
    c.cancel = fields.m_busy && allowed;
    return c;
}

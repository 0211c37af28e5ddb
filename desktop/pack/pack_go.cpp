#include "desktop/pack/pack_go.h"

#include <cstdint>

#include "app/vantrel_app.h"
#include "engine/conv_engine.h"
#include "platform/file_identity.h"
#include "platform/warning.h"

namespace {

// Opens the counted rows that name a file, highest first, each as the channel of
// its row's number; the first that cannot be opened stops (after its message).
bool OpenRows(const PackFields& fields, int n, PackChannelSet& records) {
    for (int i = n - 1; i >= 0; --i) {
        const PackRowFields& row = fields.m_rows[static_cast<std::size_t>(i)];
        if (row.m_name.empty())
            continue;
        // The form's exchange keeps the length within 16 bits.
        if (!records[static_cast<std::size_t>(i)].Open(
                row.m_name.c_str(), static_cast<std::uint32_t>(row.m_file_type),
                static_cast<PackTermination>(row.m_termination),
                static_cast<std::uint16_t>(row.m_length)))
            return false;
    }
    return true;
}

} // namespace

int RowNamingOutput(const PackFields& fields) {
    const std::string& output = fields.m_output_name;
    for (int i = TotalChannels(fields) - 1; i >= 0; --i) {
        const std::string& name = fields.m_rows[static_cast<std::size_t>(i)].m_name;
        if (name == output || (!name.empty() && SameFile(name, output)))
            return i;
    }
    return -1;
}

PackGoOutcome RunPackGo(CVantrelApp& app, PackWindow& window) {
    CConvEngine& engine = app.m_engine;
    app.SyncParameters(true);
    if (window.Fields().m_busy || window.EarlierGoUnderWay() || window.ExchangeRefused())
        return PackGoOutcome::NotStarted;
    // The pack reads a copy: the user may edit the form while it runs.
    const PackFields fields = window.Fields();
    const int n = TotalChannels(fields);
    if (fields.m_output_name.empty()) {
        ReportWarning("No output file name");
        return PackGoOutcome::Refused;
    }
    // Creating the output empties it, so an output that is an input is refused
    // before it is made.
    if (const int row = RowNamingOutput(fields); row >= 0) {
        ReportWarningText("Input file name(ch %d) and output file name is the same.(%s)\n", row,
                          fields.m_output_name.c_str());
        return PackGoOutcome::Refused;
    }
    PackOutputFile output;
    if (!output.Open(fields.m_output_name))
        return PackGoOutcome::Refused;

    const RunningJob running(engine);
    const BusyScope busy(window, window.Fields().m_busy);
    window.UpdateControls();
    const LentJobContext lent(engine, window.Gauge(), window.Caption());
    PackChannelSet records; // closes every input it holds, on every path
    bool done =
        OpenRows(fields, n, records) &&
        engine.PackChannels(output.File(), records.Channels(), static_cast<std::uint16_t>(n),
                            fields.m_sub_header != 0) == JobStatus::Done;
    // A write still buffered can fail at the close; a pack that fails leaves no output
    // (and whatever had its name before stays).
    if (done && !output.Close(true)) {
        ReportWarningText("Cannot write %s", fields.m_output_name.c_str());
        done = false;
    }
    if (!done)
        output.Remove();
    ClosePackChannelFiles(records.Channels());
    return done ? PackGoOutcome::Done : PackGoOutcome::Failed;
}

#include "desktop/conversion/conv_go.h"

#include <memory>

#include "app/vantrel_app.h"
#include "desktop/conversion/output_overwrite.h"
#include "engine/conv_engine.h"
#include "media/file_factory.h"
#include "media/format_table.h"
#include "media/mov_base.h"

namespace {

GoOutcome Outcome(bool done) {
    return done ? GoOutcome::Done : GoOutcome::Failed;
}

} // namespace

GoOutcome RunConversionGo(CVantrelApp& app, ConversionWindow& window) {
    app.SyncParameters(true);
    if (window.Fields().m_busy)
        return GoOutcome::Busy;
    const BusyScope busy(window, window.Fields().m_busy);
    window.UpdateControls();
    // From here on another window's Go leaves the codec's matrices to this job.
    const RunningJob running(app.m_engine);
    LentJobContext lent(app.m_engine, window.Gauge(), window.Caption());
    // The job reads copies: Cancel and further Go presses run inside its pumping.
    const ConvFields fields = window.Fields();
    switch (FormatKind(fields.m_in_format.c_str())) {
    case FormatVideo: {
        JobFlagsClaim claim(app.m_engine, kConversionVideoStart);
        if (!claim.Taken())
            return GoOutcome::Refused;
        return Outcome(ConvertVideoFiles(app.m_engine, fields));
    }
    case FormatSound: {
        JobFlagsClaim claim(app.m_engine, kConversionSoundStart);
        if (!claim.Taken())
            return GoOutcome::Refused;
        return Outcome(app.m_engine.ConvertSound(fields.m_in_name, fields.m_in_format,
                                                 fields.m_out_name,
                                                 fields.m_out_format) == JobStatus::Done);
    }
    default:
        return GoOutcome::NotAJob;
    }
}

bool ConvertVideoFiles(CConvEngine& engine, const ConvFields& fields) {
    try {
        const std::unique_ptr<CMovVideo> source{
            OpenVideoFile(fields.m_in_name, fields.m_in_format, "r", 0, 0)};
        if (OutputOverwritesInput(fields.m_in_name, fields.m_in_format, source->GetFrameCount(),
                                  fields.m_out_name, fields.m_out_format))
            return false;
        const std::unique_ptr<CMovVideo> target{OpenVideoFile(
            fields.m_out_name, fields.m_out_format, "w", static_cast<int>(source->GetWidth()),
            static_cast<int>(source->GetHeight()))};
        if (source->IsBad() || target->IsBad())
            return false;
        const bool converted = engine.ConvertVideo(*source, *target) == JobStatus::Done;
        // The last sectors of a stream, an AVI's index, reach the file only at its
        // close: the job is done once they have.
        return CloseVideoFile(*target) && converted;
    } catch (const CFileException&) {
        // The file has said why it could not be opened; what was opened is released.
        return false;
    }
}

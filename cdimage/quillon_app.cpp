/*
 * Carries one run from command-line words to exit code: parse, open the input, create the output,
 * convert, then either give the output its name or drop it. Both files are held by owning objects,
 * so an early return closes whatever is open. Only a conversion that is done and has written at
 * least one sector reaches the Close that names the output.
 */
#include "cdimage/quillon_app.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cdimage/image_converter.h"
#include "cdimage/output_file.h"
#include "cdimage/quillon_options.h"
#include "platform/regular_file.h"

namespace quillon {

namespace {

constexpr std::string_view kBanner =
    "quillon 1.0: turns ready-to-burn CD images into plain CD images.\n"
    "Written by the tovix developers.\n\n";

constexpr std::string_view kInputOpenFailed = "Input file couldn't be opened.\n";
constexpr std::string_view kInputReadFailed = "Input file couldn't be read.\n";
constexpr std::string_view kOutputOpenFailed = "Output file couldn't be opened.\n";
constexpr std::string_view kOutputWriteFailed =
    "Output file couldn't be written; the incomplete output was removed.\n";
constexpr std::string_view kOutputIsInput =
    "Output file is the same file as the input file; nothing was written.\n";
constexpr std::string_view kBadLength =
    "Input file does not appear to be a TORQIN-style CD image.\n";

// Compares the files themselves, not the spelling of their paths, so "a.img" and "./a.img", or two
// links to one file, count as the same. An output that does not exist yet gives false, with or
// without an error, and the run goes on.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

int RunQuillon(std::string_view programName, std::span<const std::string> args, std::ostream& out,
               std::ostream& err) {
    // Printed before the arguments are parsed, so the banner also precedes a usage error.
    out << kBanner;
    const auto options = ParseQuillonArguments(args);
    if (!options) {
        err << UsageText(programName);
        return kExitUsage;
    }

    // A FIFO, a device or a directory is refused at once: nothing waits on it.
    UniqueFile input(OpenRegularFile(options->input, "rb"));
    if (!input) {
        err << kInputOpenFailed;
        return kExitInputFailed;
    }
    // Opening the output truncates it, so an output that is the input is refused
    // before that.
    if (SameFile(options->input, options->output)) {
        err << kOutputIsInput;
        return kExitOutputFailed;
    }
    OutputFile output(options->output);
    if (!output.IsOpen()) {
        err << kOutputOpenFailed;
        return kExitOutputFailed;
    }

    const ConversionResult result =
        ConvertImage(input.get(), output.Get(), options->sectorSize, options->keepSystemArea);
    input.reset();
    switch (result.status) {
    case ConversionStatus::BadLength:
        err << kBadLength;
        output.Discard();
        return kExitBadLength;
    case ConversionStatus::ReadFailed:
        err << kInputReadFailed;
        output.Discard();
        return kExitInputFailed;
    case ConversionStatus::WriteFailed:
        err << kOutputWriteFailed;
        output.Discard();
        return kExitOutputFailed;
    case ConversionStatus::Done:
        break;
    }
    // A finished conversion can still yield no sectors. No message is written here: the exit code
    // alone reports it, and no empty image takes the output's name.
    if (result.sectorsWritten == 0) {
        output.Discard();
        return kExitNothingWritten;
    }
    // Buffered bytes may reach the file only now, so a full disk can still show up after a
    // conversion that reported Done. Close has dropped the file itself when it returns false.
    if (!output.Close()) {
        err << kOutputWriteFailed;
        return kExitOutputFailed;
    }
    out << result.sectorsWritten << " sectors written to '" << BaseName(options->output) << "'.\n";
    return kExitWritten;
}

} // namespace quillon

/*
 * Reads and writes video as numbered files, one encoded frame in each. Open turns the file name
 * into a pattern and a first number, from which FrameFileName derives the name of each frame.
 * Writing picks a byte budget from the stream mode or the fixed limit, encodes, then stores the
 * bytes as one file. Reading loads a whole file through ReadFrameFile and either decodes it or
 * hands out its bytes. Frames have to be written in order, because the mode and the codec carry
 * state from one to the next.
 */
#include "media/bs_seq.h"

#include <algorithm>
#include <sys/stat.h>

#include "media/sequence_name.h"
#include "media/str_format.h"
#include "media/str_kova_frame.h"
#include "media/str_script_words.h"
#include "platform/descriptor_io.h"
#include "platform/reader_limits.h"
#include "platform/regular_file.h"
#include "platform/target_file.h"
#include "platform/warning.h"
#include "words/script_keywords.h"
#include "words/script_numbers.h"

CBsSeq::CBsSeq(const std::string& fileName, const KovaWriterSettings& settings, std::uint32_t width,
               std::uint32_t height, const std::string& mode)
    : m_settings(settings) {
    // Name and size are stored before Open, which works on m_fileName; a failure is kept as the
    // bad state, for the creator to test.
    m_fileName = fileName;
    SetWidth(width);
    SetHeight(height);
    if (!Open(mode))
        SetBad();
}

CBsSeq::CBsSeq(std::uint32_t to, std::span<const std::string> words,
               ScriptWordErrorReporter& report) {
    if (!SetParams(to, words, report))
        SetBad();
}

KovaWriterSettings CBsSeq::ScriptDefaults() {
    KovaWriterSettings settings;
    settings.stream.audio = true;
    settings.limit = 5 * kStrSectorPayload;
    settings.fixedSize = true;
    return settings;
}

bool CBsSeq::Open(const std::string& mode) {
    std::uint32_t count = 0;
    if (!mode.empty() && mode[0] == 'r') {
        struct stat st {};
        if (::stat(m_fileName.c_str(), &st) != 0) {
            SetBad();
            return false;
        }
        // Something that exists but is no regular file cannot be read as frames.
        if (!S_ISREG(st.st_mode)) {
            ReportWarningText("Cannot open %s\n", m_fileName.c_str());
            SetBad();
            return false;
        }
        // Frames behind a hole count too: the missing one then fails what reads it.
        ResolveSequence(m_fileName, m_prefix, m_extension, m_first, count, m_pattern, true,
                        &m_frameCount);
        return true;
    }
    ResolveSequence(m_fileName, m_prefix, m_extension, m_first, count, m_pattern, false);
    // Without mode control the byte limit alone sets the budget, so m_mode is left as it is.
    if (!m_settings.modeControlled)
        return true;
    return m_mode.Set(m_settings.WriterMode());
}

bool CBsSeq::SetParams(std::uint32_t to, std::span<const std::string> words,
                       ScriptWordErrorReporter& report) {
    if (!AcceptTo(to))
        return false;
    m_fileName = ScriptWordAt(words, 0);
    // The words overwrite only some settings, and the rest keep ScriptDefaults. Open waits for the
    // result, so refused words resolve no sequence.
    const bool ok =
        ReadKovaWriterWords(to, words, ScriptWordOrder::LastToFirst, m_settings, report);
    return ok && Open("w");
}

std::string CBsSeq::FrameFileName(std::int32_t index) const {
    std::string name;
    // The index counts from 0 whatever number the files start at: with m_first 5, index 2 names
    // the file numbered 7.
    SequenceName(name, m_pattern, static_cast<long>(m_first) + index);
    return name;
}

std::uint32_t CBsSeq::BudgetOf(std::uint32_t modeSectors) const {
    // Five sectors of the mode give 5 * 2016 = 10080 bytes, the same as the script default limit.
    return m_settings.modeControlled ? modeSectors * kStrSectorPayload : m_settings.limit;
}

std::uint32_t CBsSeq::FramesAhead() {
    return m_codec.FramesAhead();
}

void CBsSeq::AnnounceFrames(std::int32_t index, std::span<const CDynArray* const> next,
                            FrameLayout layout, bool lastOnes) {
    // One budget is pushed for each frame in next, in the same order. The budget field of the
    // parameters is 0 because the budgets travel in this list.
    m_aheadBudgets.clear();
    CStreamMode::FramesAfter later(m_mode);
    for (std::size_t k = 0; k < next.size(); ++k)
        m_aheadBudgets.push_back(BudgetOf(later.Next()));
    AnnounceKovaFrames(m_codec, {GetWidth(), GetHeight(), m_settings.version, 0, layout}, index,
                       m_scale, next, m_aheadBudgets, lastOnes);
}

bool CBsSeq::WriteFrame(const CDynArray& rgb, std::uint32_t bytes, std::int32_t index) {
    return WriteFrameIn(FrameLayout::kRgb24, rgb, bytes, index);
}

// The byte count passed in is not used: the budget comes from NextFrameBudget.
bool CBsSeq::WriteFrameIn(FrameLayout layout, const CDynArray& frame, std::uint32_t,
                          std::int32_t index) {
    const std::string name = FrameFileName(index);
    // Encoded before the file is made, so a frame that cannot be encoded leaves
    // no empty file behind.
    const std::span<const std::uint8_t> encoded = EncodeKovaFrame(
        m_codec, frame, {GetWidth(), GetHeight(), m_settings.version, NextFrameBudget(), layout},
        m_scale);
    // The mode moves on only after NextFrameBudget was taken for this frame, and before the result
    // is tested, so a frame that fails to encode still uses up its place in the mode's pattern.
    if (m_settings.modeControlled)
        m_mode.Advance();
    if (encoded.empty()) {
        ReportWarningText("Cannot encode bs data (%s)", name.c_str());
        return false;
    }
    // The whole frame is at hand: one write, straight from the encoder's bytes.
    TargetFile file;
    if (!file.Create(name)) {
        ReportWarningText("Cannot open %s\n", name.c_str());
        return false;
    }
    const auto size = static_cast<std::int64_t>(encoded.size());
    // Named also when the write fell short, as far as it got, as every target is.
    const bool written = PwriteAll(file.Descriptor(), encoded.data(), size, 0) == size;
    if (!file.Commit() || !written) {
        ReportWarningText("Cannot write bs data (%s)", name.c_str());
        return false;
    }
    return true;
}

CBsSeq::FileRead CBsSeq::ReadFrameFile(std::int32_t index, CDynArray& buffer) {
    FileRead read;
    std::int64_t size = 0;
    const UniqueFd file(OpenRegularFileForReading(FrameFileName(index), &size));
    if (!file)
        return read;
    read.opened = true;
    // The cast to unsigned would turn a negative size into a huge one, hence the floor of 0.
    read.size = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    // One frame never comes near this; a larger file is not a BS frame.
    if (read.size <= kMaxDecodedFrameBytes && buffer.Grow(static_cast<std::uint32_t>(read.size))) {
        const std::int64_t got =
            PreadAll(file.Get(), buffer.Data(), static_cast<std::int64_t>(read.size), 0);
        // A read error counts as 0 bytes. Callers compare bytes with size to notice a file that
        // was cut short or too large to load.
        read.bytes = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    }
    return read;
}

std::uint32_t CBsSeq::ReadRawFrame(CDynArray& bits, std::int32_t index) {
    return ReadFrameFile(index, bits).bytes;
}

bool CBsSeq::GetFrame(CDynArray& rgb, std::int32_t index) {
    CDynArray& bits = WorkFrameBuffer();
    const FileRead read = ReadFrameFile(index, bits);
    // Both an empty file and a partial read end here, before the decoder sees any bytes.
    if (read.bytes == 0 || read.bytes != read.size)
        return false;
    return DecodeKovaFrame(m_codec, bits, read.bytes, GetWidth(), GetHeight(), rgb);
}

bool CBsSeq::GetFrameDib(CDynArray& dib, std::int32_t index) {
    // The buffer dib first holds the encoded file and is then both input and output of the
    // decoder, so no second buffer is needed here.
    const FileRead read = ReadFrameFile(index, dib);
    if (read.bytes == 0 || read.bytes != read.size)
        return false;
    return DecodeKovaFrameDib(m_codec, dib, read.bytes, GetWidth(), GetHeight(), dib);
}

/*
 * Opens video and sound files by format name through the factory functions, with a scripted
 * UiServices answering the dialogs. The factory takes what the caller does not pass, such as raw
 * frame sizes, PCM parameters and writer options, from an open document, a dialog or the installed
 * settings record, and the tests tell these sources apart by the captions that were asked. A
 * failed open arrives as a CFileException. The fixture installs its UI and settings before each
 * test and takes them out again afterwards.
 */
#include "media/file_factory.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/avi_file.h"
#include "media/bs_seq.h"
#include "media/media_settings.h"
#include "media/prompts.h"
#include "media/rgb_seq.h"
#include "media/str_stream.h"
#include "media/temp_dir.h"
#include "media/warning_capture.h"
#include "media/xa_format.h"

namespace {

// Answers the dialogs from a script of replies and plays one open document.
struct ScriptedUi : UiServices {
    std::vector<std::string> prompts;              // captions asked, in order
    std::vector<std::vector<std::string>> replies; // values entered, per prompt
    bool cancel = false;
    std::optional<OpenDocumentInfo> document;
    std::string documentPath;
    bool Prompt(std::string_view caption, std::vector<PromptField>& fields) override {
        // Recorded before the cancel check, so cancelled dialogs count in prompts too.
        prompts.emplace_back(caption);
        // Running out of replies acts like Cancel. Tests rely on this to end a dialog that stays
        // up after a refused value.
        if (cancel || replies.empty())
            return false;
        // A copy, because the erase below destroys the front element.
        auto values = replies.front();
        replies.erase(replies.begin());
        // A reply shorter than the dialog leaves the remaining fields at the values the dialog put
        // there.
        for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i)
            fields[i].value = values[i];
        return true;
    }
    std::optional<OpenDocumentInfo> FindOpenDocument(const std::string& path) override {
        return path == documentPath ? document : std::nullopt;
    }
    std::vector<std::string> boxes; // message box texts, in order
    int MessageBox(WindowHandle, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return IDOK;
    }
};

class Factories : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiServices(&ui);
        SetMediaSettings(&settings);
    }
    // The installed pointers refer to members of the fixture, so they are withdrawn before those
    // are destroyed.
    void TearDown() override {
        SetUiServices(nullptr);
        SetMediaSettings(nullptr);
    }
    // Names hold a single varying digit, so count may be at most 10 for the files to stay
    // consecutive. The widths used here are multiples of 4, so w * h * 3 bytes need no row
    // padding.
    void MakeRgbFrames(int count, int w, int h) {
        for (int i = 0; i < count; ++i)
            dir.Write("clip000" + std::to_string(i) + ".rgb",
                      std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 7));
    }
    ScriptedUi ui;
    CMediaSettings settings;
    TempDir dir{"factory"};
    WarningCapture warnings;
};

TEST_F(Factories, UnknownFormatsAndFailedObjectsRaiseTheFileException) {
    EXPECT_THROW(OpenVideoFile(dir / "a.mpg", "mpg", "r", 0, 0), CFileException);
    EXPECT_THROW(OpenSoundFile(dir / "a.mp3", "mp3", "r"), CFileException);
    EXPECT_THROW(OpenVideoFile(dir / "missing.avi", "avi (Uncompressed)", "r", 0, 0),
                 CFileException);
    // The tim format is known but cannot be opened for writing.
    EXPECT_THROW(OpenVideoFile(dir / "x.tim", "tim", "w", 0, 0), CFileException);
    EXPECT_THROW(OpenSoundFile(dir / "missing.wav", "wav", "r"), CFileException);
    EXPECT_FALSE(warnings.Texts().empty()); // the objects' own texts, no factory text
}

TEST_F(Factories, RawFramesTakeTheirSizeFromTheDialogAndRefuseSmallOnes) {
    MakeRgbFrames(3, 32, 16);
    ui.replies = {{"15", "240"}};
    // The size passed by the caller does not help: a raw file opened for reading goes by the
    // dialog, and 15 x 240 is refused.
    EXPECT_THROW(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 640, 480), CFileException);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"Too small image size\n"});
    // The values entered last are kept and shown again; Cancel keeps them.
    EXPECT_EQ(settings.m_raw_width, 15);
    ui.replies = {{"32", "16"}};
    std::unique_ptr<CMovVideo> video(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 0, 0));
    EXPECT_EQ(video->GetWidth(), 32u);
    EXPECT_EQ(video->GetFrameCount(), 3u);
    // Cancel does not stop the open. It goes on with the 32 x 16 kept from the previous dialog.
    ui.cancel = true;
    std::unique_ptr<CMovVideo> again(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 0, 0));
    EXPECT_EQ(again->GetHeight(), 16u);
    EXPECT_EQ(ui.prompts, (std::vector<std::string>(3, "Width & Height")));
}

TEST_F(Factories, DialogRefusesNonIntegersAndAnOpenDocumentAnswersWithoutAsking) {
    MakeRgbFrames(1, 32, 16);
    settings.m_raw_width = 32;
    settings.m_raw_height = 16;
    // The first reply is refused, the dialog comes up again, finds no more replies and is thereby
    // cancelled. The sizes set above are then used.
    ui.replies = {{"wide", "16"}};
    std::unique_ptr<CMovVideo> video(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 0, 0));
    EXPECT_EQ(video->GetWidth(), 32u);

    ui.prompts.clear();
    ui.documentPath = dir / "clip0000.rgb";
    ui.document = OpenDocumentInfo{OpenDocumentInfo::Kind::Video, 32, 16};
    std::unique_ptr<CMovVideo> fromDoc(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 0, 0));
    EXPECT_EQ(fromDoc->GetHeight(), 16u);
    // The settings hold 32 x 16 as well, so the size alone proves nothing; the empty prompt list
    // shows that the document answered.
    EXPECT_TRUE(ui.prompts.empty());
    // A sound document of that name does not say a frame size.
    ui.document->kind = OpenDocumentInfo::Kind::Sound;
    ui.replies = {{"32", "16"}};
    std::unique_ptr<CMovVideo> asked(OpenVideoFile(dir / "clip0000.rgb", "rgb", "r", 0, 0));
    EXPECT_EQ(ui.prompts.size(), 1u);
}

// The integer exchange refuses a non-integer with its message and keeps the dialog up;
// fields before the refused one are taken, the refused one and those after it are not.
TEST_F(Factories, WidthHeightDialogRefusesNonIntegersAndStaysUp) {
    settings.m_raw_width = 32;
    settings.m_raw_height = 16;
    // The first round fails at the width and takes nothing, the second takes 48 and fails at the
    // height, the third is accepted. That makes three prompts and two message boxes.
    ui.replies = {{"wide", "20"}, {"48", "tall"}, {"64", "40"}};
    CWidthHeightDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetWidth(), 64);
    EXPECT_EQ(dlg.GetHeight(), 40);
    EXPECT_EQ(ui.prompts.size(), 3u);
    EXPECT_EQ(ui.boxes, (std::vector<std::string>(2, "Please enter an integer.")));

    ui.replies = {{"80", "tall"}}; // then closed
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The 80 was taken before "tall" was refused, and closing the dialog does not undo it. The
    // height is still the 40 of the accepted round.
    EXPECT_EQ(settings.m_raw_width, 80);
    EXPECT_EQ(settings.m_raw_height, 40);
    EXPECT_EQ(ui.boxes.size(), 3u);
}

TEST_F(Factories, WritersAreBuiltFromTheSettings) {
    // This is a selector, not a rate: 1 gives 18900 Hz.
    settings.m_xa_frequency = 1;
    settings.m_xa_mono = 1;
    std::unique_ptr<CMovBase> xa(OpenSoundFile(dir / "out.xa", "xa", "w"));
    EXPECT_EQ(xa->GetSampleRate(), 18900u);
    EXPECT_EQ(xa->GetChannels(), 1);

    std::unique_ptr<CMovVideo> str(OpenVideoFile(dir / "out.str", "str (KOVA)", "w", 64, 48));
    EXPECT_EQ(str->GetWidth(), 64u);
    // The cast relies on the factory returning a CStrStream for this format name.
    EXPECT_EQ(static_cast<CStrStream*>(str.get())->GetModeCode() != 0xFFFF, true); // Easy mode

    settings.m_easy = 0;
    std::unique_ptr<CMovVideo> bs(OpenVideoFile(dir / "out0000.bs", "bs", "w", 64, 48));
    // With easy mode off the budget follows the default limit of 5 sectors, 5 * 2016 = 10080
    // bytes.
    EXPECT_EQ(static_cast<CBsSeq*>(bs.get())->NextFrameBudget(), 5u * 2016u);
    EXPECT_TRUE(ui.prompts.empty());
}

TEST_F(Factories, AviTargetsAskForTheFrameRateEveryTime) {
    ui.replies = {{"12"}, {}};
    std::unique_ptr<CMovVideo> first(
        OpenVideoFile(dir / "a.avi", "avi (Uncompressed)", "w", 32, 16));
    // cancel is checked before the replies, so the second reply is not consumed. The open must
    // still succeed, since an exception would fail the test.
    ui.cancel = true;
    std::unique_ptr<CMovVideo> second(
        OpenVideoFile(dir / "b.avi", "avi (Uncompressed)", "w", 32, 16));
    EXPECT_EQ(ui.prompts, (std::vector<std::string>(2, "AVI Parameters")));
}

TEST_F(Factories, PcmParametersComeFromTheDialogOrAnOpenSoundDocument) {
    dir.Write("raw.pcm", std::vector<std::uint8_t>(4000, 1));
    // Bits, channels and rate, the rate in kHz: 22.05 becomes 22050 Hz.
    ui.replies = {{"16", "mono", "22.05"}};
    std::unique_ptr<CMovBase> pcm(OpenSoundFile(dir / "raw.pcm", "pcm (16bit)", "r"));
    EXPECT_EQ(pcm->GetSampleRate(), 22050u);
    EXPECT_EQ(pcm->GetChannels(), 1);
    ui.documentPath = dir / "raw.pcm";
    ui.document = OpenDocumentInfo{OpenDocumentInfo::Kind::Sound, 0, 0, 2, 44100, 16};
    std::unique_ptr<CMovBase> fromDoc(OpenSoundFile(dir / "raw.pcm", "pcm (16bit)", "r"));
    EXPECT_EQ(fromDoc->GetSampleRate(), 44100u);
    // The one prompt belongs to the first open; the second took 44100 Hz from the document.
    EXPECT_EQ(ui.prompts.size(), 1u);
}

} // namespace

#include "desktop/window_table.h"

#include <algorithm>
#include <array>

#include "desktop/conversion/conv_view.h"
#include "desktop/framework/command_ids.h"
#include "desktop/interleave/inter_view.h"
#include "desktop/pack/pack_view.h"
#include "desktop/params/kova_view.h"
#include "desktop/params/qmtx_view.h"
#include "desktop/params/xa_view.h"
#include "desktop/script/script_doc.h"
#include "desktop/script/script_view.h"
#include "desktop/viewers/sound_doc.h"
#include "desktop/viewers/sound_view.h"
#include "desktop/viewers/video_doc.h"
#include "desktop/viewers/video_view.h"

using namespace command;

namespace {

constexpr const char* kMovieStrings = "\nMovie\n\n\n\nVantrel.Document\nVantr Document";
constexpr const char* kScriptStrings =
    "\nScript\nScript\nScript (*.scr)\n.scr\nVantrel.Script\nVantr Script";
constexpr const char* kVideoStrings =
    "\nVideo\n\nVideo data (*avi)\n.avi\nVantrel.Video\nVantr Video";
constexpr const char* kSoundStrings =
    "\nSound\n\nSound data (*wav)\n.wavi\nVantrel.Sound\nVantr Sound";

// The frames differ only in title (null: the document's; the parameter views set
// their own), border and close rule.
constexpr FrameKind kFixed{nullptr, FrameBorder::Fixed, CloseRule::Accept};
constexpr FrameKind kParamFrame{nullptr, FrameBorder::Fixed, CloseRule::ExchangeSettings};

template <class Doc> std::unique_ptr<CDocument> MakeDocument() {
    return std::make_unique<Doc>();
}

// A viewer shows the document its template opened.
template <class Doc, class View> QWidget* MakeViewer(const ViewContext& context) {
    auto* doc = dynamic_cast<Doc*>(context.document);
    return doc ? new View(*doc) : nullptr;
}

const std::array kWindows{
    WindowRow{DocumentKind::Video,
              134,
              kVideoStrings,
              "avi rgb yuv tim str bs",
              {nullptr, FrameBorder::FixedSizing, CloseRule::Accept},
              MakeViewer<CVideoDoc, CVideoView>,
              MakeDocument<CVideoDoc>,
              0,
              false},
    WindowRow{DocumentKind::Sound, 135, kSoundStrings, "wav pcm xa", kFixed,
              MakeViewer<CSoundDoc, CSoundView>, MakeDocument<CSoundDoc>, 0, false},
    WindowRow{DocumentKind::Script,
              132,
              kScriptStrings,
              "scr",
              {"Script", FrameBorder::Resizable, CloseRule::Accept},
              MakeScriptView,
              MakeDocument<CScriptDoc>,
              0,
              false},
    WindowRow{WindowSlot::Conversion,
              130,
              kMovieStrings,
              "",
              {"Conversion", FrameBorder::Fixed, CloseRule::Accept},
              MakeConvView,
              nullptr,
              kConversion,
              false},
    WindowRow{WindowSlot::VideoSound,
              131,
              kMovieStrings,
              "",
              {"Video + Sound", FrameBorder::Fixed, CloseRule::Accept},
              MakeInterView,
              nullptr,
              kVideoSound,
              false},
    WindowRow{WindowSlot::MultiChannel,
              133,
              kMovieStrings,
              "",
              {"Multi Channel", FrameBorder::Fixed, CloseRule::Accept},
              MakePackView,
              nullptr,
              kMultiChannel,
              false},
    WindowRow{WindowSlot::KovaParameters, 129, kMovieStrings, "", kParamFrame, MakeKovaView,
              nullptr, kKovaParameters, true},
    WindowRow{WindowSlot::XaParameters, 129, kMovieStrings, "", kParamFrame, MakeXaView, nullptr,
              kXaParameters, true},
    WindowRow{WindowSlot::QMatrix, 129, kMovieStrings, "", kParamFrame, MakeQmtxView, nullptr,
              kQMatrix, true},
};

template <class Key> std::size_t IndexOf(Key key) {
    const auto it = std::ranges::find_if(kWindows, [key](const WindowRow& row) {
        const Key* own = std::get_if<Key>(&row.window);
        return own && *own == key;
    });
    return static_cast<std::size_t>(it - kWindows.begin());
}

} // namespace

std::span<const WindowRow> WindowTable() {
    return kWindows;
}

std::size_t TemplateIndex(DocumentKind kind) {
    return IndexOf(kind);
}

std::size_t TemplateIndex(WindowSlot slot) {
    return IndexOf(slot);
}

const WindowRow* SingleWindowOfCommand(int command) {
    if (command == 0)
        return nullptr;
    const auto it = std::ranges::find(kWindows, command, &WindowRow::command);
    return it == kWindows.end() ? nullptr : &*it;
}

/*
 * Holds the constant table of the program's windows and the lookups over it. A row's position is
 * its template index, so the order of the rows is part of the contract: reordering them changes
 * what both TemplateIndex overloads return. Callers take the whole table as a span, turn a
 * document kind or window slot into an index, or go from a View command to its row. The table is
 * never changed and lives as long as the program, so the spans and row pointers handed out stay
 * valid.
 */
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

// Each of these strings has seven fields parted by newlines. An empty field still needs its
// newline, or the later ones move up: the first is empty here, and the video and sound strings
// leave the third empty too.
constexpr const char* kScriptStrings =
    "\nScript\nScript\nScript (*.scr)\n.scr\nVantrel.Script\nVantr Script";
constexpr const char* kVideoStrings =
    "\nVideo\n\nVideo data (*avi)\n.avi\nVantrel.Video\nVantr Video";
constexpr const char* kSoundStrings =
    "\nSound\n\nSound data (*wav)\n.wavi\nVantrel.Sound\nVantr Sound";

// The frames differ only in title (null: the document's), border and close rule.
// The parameter views set their own captions.
constexpr FrameKind kParamFrame{nullptr, FrameBorder::Fixed, CloseRule::ExchangeSettings};

template <class Doc> std::unique_ptr<CDocument> MakeDocument() {
    return std::make_unique<Doc>();
}

// A viewer shows the document its template opened.
template <class Doc, class View> QWidget* MakeViewer(const ViewContext& context) {
    // The cast gives null for a missing document or one of another class, and then no view is
    // made.
    auto* doc = dynamic_cast<Doc*>(context.document);
    return doc ? new View(*doc) : nullptr;
}

// Titled frames of fixed size.
constexpr FrameKind Titled(const char* title) {
    return {title, FrameBorder::Fixed, CloseRule::Accept};
}

// Fields a row leaves out take WindowRow's defaults: a single window gets the shared strings, no
// extensions and no document factory, and a document window gets command 0. Designated
// initializers must follow the order of the struct's members.
const std::array kWindows{
    WindowRow{.window = DocumentKind::Video,
              .menus = MenuKind::Child,
              .strings = kVideoStrings,
              .extensions = "avi rgb yuv tim str bs",
              .frame = {nullptr, FrameBorder::FixedSizing, CloseRule::Accept},
              .makeView = MakeViewer<CVideoDoc, CVideoView>,
              .makeDocument = MakeDocument<CVideoDoc>},
    WindowRow{.window = DocumentKind::Sound,
              .menus = MenuKind::Sound,
              .strings = kSoundStrings,
              .extensions = "wav pcm xa",
              .frame = Titled(nullptr),
              .makeView = MakeViewer<CSoundDoc, CSoundView>,
              .makeDocument = MakeDocument<CSoundDoc>},
    WindowRow{.window = DocumentKind::Script,
              .menus = MenuKind::Script,
              .strings = kScriptStrings,
              .extensions = "scr",
              .frame = {"Script", FrameBorder::Resizable, CloseRule::Accept},
              .makeView = MakeScriptView,
              .makeDocument = MakeDocument<CScriptDoc>},
    WindowRow{.window = WindowSlot::Conversion,
              .frame = Titled("Conversion"),
              .makeView = MakeConvView,
              .command = kConversion},
    WindowRow{.window = WindowSlot::VideoSound,
              .frame = Titled("Video + Sound"),
              .makeView = MakeInterView,
              .command = kVideoSound},
    WindowRow{.window = WindowSlot::MultiChannel,
              .frame = Titled("Multi Channel"),
              .makeView = MakePackView,
              .command = kMultiChannel},
    WindowRow{.window = WindowSlot::KovaParameters,
              .frame = kParamFrame,
              .makeView = MakeKovaView,
              .command = kKovaParameters,
              .raiseOpen = true},
    WindowRow{.window = WindowSlot::XaParameters,
              .frame = kParamFrame,
              .makeView = MakeXaView,
              .command = kXaParameters,
              .raiseOpen = true},
    WindowRow{.window = WindowSlot::QMatrix,
              .frame = kParamFrame,
              .makeView = MakeQmtxView,
              .command = kQMatrix,
              .raiseOpen = true},
};

template <class Key> std::size_t IndexOf(Key key) {
    const auto it = std::ranges::find_if(kWindows, [key](const WindowRow& row) {
        // The key's type counts as well as its value: get_if gives null for a row holding the
        // other enum, so DocumentKind::Video, which is 0, cannot match a slot numbered 0.
        const Key* own = std::get_if<Key>(&row.window);
        return own && *own == key;
    });
    // DocumentKind::Script gives 2, the third row. A key without a row gives the table's size, 9,
    // which is no valid index.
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
    // Document rows keep command 0, so without this test a search for 0 would find the Video row.
    if (command == 0)
        return nullptr;
    const auto it = std::ranges::find(kWindows, command, &WindowRow::command);
    return it == kWindows.end() ? nullptr : &*it;
}

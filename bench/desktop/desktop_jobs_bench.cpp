// The desktop's job windows against the script road, in the same run: each
// iteration runs a job of a few seconds from its window (Conversion, Video + Sound,
// Multi Channel, Script), offscreen and with the desktop's own message pump, and
// then the same job as `tovix -s` runs it (the headless services, no progress
// display). Both write the same bytes; the reported figure is the median of the
// ratio window time / script time, so it holds whatever else the machine does.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/desktop/tovix_desktop_bench
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "app/vantrel_app.h"
#include "desktop/conversion/conv_view.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/command_ids.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/document.h"
#include "desktop/framework/prompt_dialog.h"
#include "desktop/interleave/inter_view.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "desktop/pack/pack_view.h"
#include "desktop/script/script_view.h"
#include "platform/build_variant.h"
#include "platform/ui_services.h"
#include "platform/warning.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSampleSeconds = 10;           // 150 frames of 320 x 240 and their sound
constexpr int kConversionFrames = 6000;      // f0000.rgb ...: links to the sample frames in turn
constexpr std::size_t kSoundSectors = 24000; // d.xa: about 190,000 interleaved sectors
constexpr std::size_t kPackBytes = 96 << 20; // each of the two packed channels
constexpr std::size_t kXaSectorBytes = 2336;

const char* const kConversionScript =
    "Rgb2strKovaV(f0000.rgb, 320, 240, f0000.str, x2, 15fps, 1, 2, FALSE);\n";
const char* const kInterleaveScript =
    "MakeAv(v.str, strKOVA, d.xa, av.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);\n";
const char* const kPackScript = "Pack2ch(pack.str, FALSE, a.dat, 0, 0, 0, b.dat, 0, 0, 0);\n";
// The Script window's job, an encode and an interleave; the script road's writes
// s1.str and s2.str.
const char* const kScriptScript =
    "Rgb2strKovaV(f0000.rgb, 320, 240, w1.str, x2, 15fps, 1, 2, FALSE);\n"
    "MakeAv(v.str, strKOVA, d.xa, w2.str, x2, 15fps, 1, FALSE, FALSE, 37.8KHz, Stereo);\n";

int Quiet(const char*) {
    return 1;
}

// No modal window may wait for a user here: the Width & Height prompt of raw
// frames is confirmed as it is filled (320 x 240), any other is refused and counted.
class RefusedModals : public DesktopServices {
public:
    int ExecModal(QDialog& dialog) override {
        if (qobject_cast<PromptDialog*>(&dialog)) {
            dialog.accept();
            return QDialog::Accepted;
        }
        ++shown;
        dialog.reject();
        return QDialog::Rejected;
    }
    int shown = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Pattern(std::size_t bytes, unsigned seed) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 11)) & 0xFF);
    return data;
}

// `tovix -s` in this process: the headless services, whatever the desktop installed.
bool RunScriptRoad(const std::string& scriptName) {
    UiServices& desktop = Ui();
    SetUiServices(nullptr);
    const std::vector<std::string> words{"-s", scriptName};
    const CommandLineScan scan = ScanCommandLine(words, theApp().m_engine, [](std::string_view) {});
    SetUiServices(&desktop);
    return scan.exitStatus == 0;
}

// The media and the desktop, made once for every case.
class Bench {
public:
    static Bench& Get() {
        static Bench bench;
        return bench;
    }

    bool Ready() const { return m_ready; }
    std::string Path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    CDesktopApp& Desktop() { return *m_desktop; }
    int ModalsShown() const { return m_modals.shown; }

    template <class View> View* Singleton(int command, WindowSlot slot) {
        if (!theApp().Frame(slot) && !m_desktop->MainFrame()->Dispatch(command))
            return nullptr;
        CChildFrame* frame = theApp().Frame(slot);
        return frame ? qobject_cast<View*>(frame->widget()) : nullptr;
    }

private:
    Bench() {
        QDir::setCurrent(m_dir.path());
        const std::string samples = std::string("\"") + TOVIX_SAMPLES_EXE + "\" \"" +
                                    m_dir.path().toStdString() + "\" " +
                                    std::to_string(kSampleSeconds) + " > /dev/null";
        if (std::system(samples.c_str()) != 0)
            return;
        // The interleave's video, sized for a stream with sound, and a long sound
        // track: the interleaver copies XA sectors as they are.
        WriteFile(Path("setup.scr"), "Rgb2strKovaAv(frames/clip0000.rgb, 320, 240, v.str, x2, "
                                     "15fps, 1, 2, FALSE, 37.8KHz, Stereo);\n");
        if (!RunScriptRoad("setup.scr"))
            return;
        for (int n = 0; n < kConversionFrames; ++n) {
            char source[32], link[32];
            std::snprintf(source, sizeof source, "frames/clip%04d.rgb", n % (kSampleSeconds * 15));
            std::snprintf(link, sizeof link, "f%04d.rgb", n);
            std::error_code error;
            std::filesystem::create_hard_link(Path(source), Path(link), error);
            if (error)
                return;
        }
        theApp().m_raw_width = 320;
        theApp().m_raw_height = 240;
        WriteFile(Path("d.xa"), Pattern(kSoundSectors * kXaSectorBytes, 1));
        WriteFile(Path("a.dat"), Pattern(kPackBytes, 2));
        WriteFile(Path("b.dat"), Pattern(kPackBytes, 3));
        WriteFile(Path("conversion.scr"), kConversionScript);
        WriteFile(Path("interleave.scr"), kInterleaveScript);
        WriteFile(Path("pack.scr"), kPackScript);
        WriteFile(Path("window.scr"), kScriptScript);
        std::string road = kScriptScript;
        road.replace(road.find("w1"), 1, "s").replace(road.find("w2"), 1, "s");
        WriteFile(Path("road.scr"), road);
        SetDesktopServices(&m_modals);
        m_desktop = std::make_unique<CDesktopApp>(theApp(), Path("bench.ini"));
        m_ready = m_desktop->InitInstance({});
    }

    QTemporaryDir m_dir;
    RefusedModals m_modals;
    std::unique_ptr<CDesktopApp> m_desktop;
    bool m_ready = false;
};

void Type(QLineEdit* edit, const std::string& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
}

void Choose(QComboBox* combo, const char* text) {
    const int i = combo->findText(QString::fromUtf8(text));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times the window's job and the script's, one after the other (the first of
// them changing from run to run, and the disk's writes settled before each),
// checks that they wrote the same file, and reports the mean times and the median
// ratio.
void Compare(benchmark::State& state, const std::function<void()>& windowJob,
             const char* windowOutput, const char* script, const char* scriptOutput) {
    Bench& bench = Bench::Get();
    if (!bench.Ready()) {
        state.SkipWithError("the media or the desktop could not be made");
        return;
    }
    SetWarningHandler(Quiet);
    auto timed = [](const std::function<bool()>& job, double& seconds) {
        ::sync();
        const auto t0 = Clock::now();
        const bool ran = job();
        seconds = Seconds(Clock::now() - t0);
        return ran;
    };
    auto window = [&] {
        windowJob();
        return true;
    };
    auto road = [&] { return RunScriptRoad(script); };
    std::vector<double> ratios;
    double windowTotal = 0, roadTotal = 0;
    for (auto _ : state) {
        double windowSeconds = 0, roadSeconds = 0;
        const bool windowFirst = ratios.size() % 2 == 0;
        bool ran = true;
        if (windowFirst)
            timed(window, windowSeconds);
        ran = timed(road, roadSeconds);
        if (!windowFirst)
            timed(window, windowSeconds);
        if (bench.ModalsShown() > 0) {
            state.SkipWithError("the window's job showed a message");
            break;
        }
        if (!ran || ReadFile(bench.Path(windowOutput)) != ReadFile(bench.Path(scriptOutput))) {
            state.SkipWithError("the window and the script wrote different files");
            break;
        }
        windowTotal += windowSeconds;
        roadTotal += roadSeconds;
        ratios.push_back(windowSeconds / roadSeconds);
    }
    const auto runs = static_cast<double>(std::max<std::size_t>(ratios.size(), 1));
    state.counters["window_s"] = windowTotal / runs;
    state.counters["script_s"] = roadTotal / runs;
    state.counters["window_vs_script"] = Median(ratios);
    ResetWarningHandler();
}

void ConversionWindow(benchmark::State& state) {
    Bench& bench = Bench::Get();
    Compare(
        state,
        [&] {
            auto* view = bench.Singleton<CConvView>(command::kConversion, WindowSlot::Conversion);
            Type(view->m_in_edit, "f0000.rgb");
            Choose(view->m_out_combo, "str (KOVA)");
            Type(view->m_out_edit, "window.str");
            view->OnGo();
        },
        "window.str", "conversion.scr", "f0000.str");
}

void VideoSoundWindow(benchmark::State& state) {
    Bench& bench = Bench::Get();
    Compare(
        state,
        [&] {
            auto* view = bench.Singleton<CInterView>(command::kVideoSound, WindowSlot::VideoSound);
            Type(view->m_video_edit, "v.str");
            Choose(view->m_format_combo, "str (KOVA)");
            Type(view->m_sound_edit, "d.xa");
            Type(view->m_output_edit, "window.str");
            view->OnGo();
        },
        "window.str", "interleave.scr", "av.str");
}

void MultiChannelWindow(benchmark::State& state) {
    Bench& bench = Bench::Get();
    Compare(
        state,
        [&] {
            auto* view =
                bench.Singleton<CPackView>(command::kMultiChannel, WindowSlot::MultiChannel);
            Choose(view->m_total_combo, "2");
            Type(view->m_output_edit, "window.str");
            Type(view->m_rows[0].name, "a.dat");
            Type(view->m_rows[1].name, "b.dat");
            view->OnGo();
        },
        "window.str", "pack.scr", "pack.str");
}

void ScriptWindow(benchmark::State& state) {
    Bench& bench = Bench::Get();
    Compare(
        state,
        [&] {
            CDocument* doc = bench.Desktop().OpenDocumentFile(bench.Path("window.scr"));
            auto* view = dynamic_cast<CScriptView*>(doc->Frames().back()->widget());
            view->OnGo();
        },
        "w2.str", "road.scr", "s2.str");
}

BENCHMARK(ConversionWindow)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(VideoSoundWindow)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(MultiChannelWindow)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(ScriptWindow)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SetCurrentBuild(kTovixBuild);
    static char name[] = "tovix";
    static char* qtArgv[] = {name, nullptr};
    static int qtArgc = 1;
    QApplication qt(qtArgc, qtArgv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

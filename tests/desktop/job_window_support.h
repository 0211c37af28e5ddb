#pragma once
// What the Video + Sound and Multi Channel window tests share: the desktop started
// with its real windows, small real media made in its directory by the tovix
// program itself (raw RGB frames and a WAV written here, an STR video and XA sound
// made from them by a script), scripts run by the real programs, and files read
// back as bytes.

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/framework/child_frame.h"
#include "desktop/framework/command_ids.h"
#include "desktop_test_support.h"
#include "platform/build_variant.h"
#include "platform/warning.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline bool FileExists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

// The program's script run in dir: its exit status, -1 when it did not finish.
inline int RunScript(const QString& dir, const char* program, const std::string& script) {
    std::ofstream(dir.toStdString() + "/job.scr") << script;
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QString::fromUtf8(program), {QStringLiteral("-s"), QStringLiteral("job.scr")});
    if (!process.waitForFinished(120000))
        return -1;
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// A 16-bit stereo WAV of frames sample frames at 44.1 kHz: a tone left, a ramp right.
inline Bytes StereoWave(std::uint32_t frames) {
    Bytes b;
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto id = [&b](const char* s) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(s[i]));
    };
    const std::uint32_t data = frames * 4;
    id("RIFF");
    put(36 + data, 4);
    id("WAVE");
    id("fmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    id("data");
    put(data, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>((i % 100 < 50) ? 8000 : -8000)),
            2);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(i % 30000)), 2);
    }
    return b;
}

// The windows' test desktop with the media of the tests in its directory:
// a.str (a video-only STR of eight 32 x 16 frames), d.xa (XA sound, 37.8 kHz
// stereo) and data.bin (plain bytes).
class JobWindowDesktop {
public:
    JobWindowDesktop() : m_env(std::make_unique<TestDesktop>()) {}

    bool Start() { return m_env->Start(); }
    bool MakeMedia() {
        constexpr int kFrames = 8;
        constexpr std::size_t kFrameBytes = 32 * 16 * 3;
        for (int n = 0; n < kFrames; ++n) {
            Bytes frame(kFrameBytes);
            for (std::size_t i = 0; i < kFrameBytes; ++i)
                frame[i] = static_cast<std::uint8_t>((i * (n + 3) + n * 40) & 0xFF);
            char name[32];
            std::snprintf(name, sizeof name, "/f%04d.rgb", n);
            WriteFileBytes(Dir() + name, frame);
        }
        WriteFileBytes(Path("in.wav"), StereoWave(44100 / 2));
        Bytes data(3 * 2048 + 100);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7);
        WriteFileBytes(Path("data.bin"), data);
        return RunScript(QString::fromStdString(Dir()), TOVIX_EXE_tovix,
                         "Rgb2strKovaV(f0000.rgb, 32, 16, a.str, x2, 15fps, 1, 2, FALSE);\n"
                         "Wav2xa(in.wav, d.xa, 37.8KHz, Stereo);\n") == 0 &&
               FileExists(Path("a.str")) && FileExists(Path("d.xa"));
    }

    TestDesktop& Env() { return *m_env; }
    ScriptedDesktop& Modal() { return m_env->Modal(); }
    std::string Dir() const { return m_env->Dir().path().toStdString(); }
    std::string Path(const char* name) const { return Dir() + "/" + name; }

    // Opens the single-instance window of command id and gives its view.
    template <class View> View* Open(int command, WindowSlot slot) {
        if (!m_env->Main().Dispatch(command))
            return nullptr;
        CChildFrame* frame = theApp().Frame(slot);
        return frame ? qobject_cast<View*>(frame->widget()) : nullptr;
    }

private:
    std::unique_ptr<TestDesktop> m_env;
};

// Chooses the entry of a list as the user does: the handler sees it.
inline void Choose(QComboBox* combo, const char* text) {
    const int i = combo->findText(QString::fromUtf8(text));
    QVERIFY2(i >= 0, text);
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// Runs body from inside the next message pumping, i.e. during a job's run.
template <class Body> void DuringTheJob(Body body) {
    QTimer::singleShot(0, body);
}

// The real programs started as a user starts them: on an X server of the test's
// own (Xvfb) tovix and vantrel show their main window, open a video and a script
// named on their command lines, and File > Exit ends them with status 0;
// without any display the windowed start says so and no Qt object is made; a -s
// run writes nothing into the ini file; a script opened by File > Open takes typed
// keys into its editor, with no window manager and with one.
// Before Xlib, whose macros (Status) would clash with the media headers.
#include "conversion_test_support.h"
#include "viewer_test_support.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Environment {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
};

// Starts program with args in directory; standard error goes to errPath.
pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const std::string& directory, const Environment& env, const std::string& errPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& name : env.unset)
            unsetenv(name.c_str());
        for (const auto& [name, value] : env.set)
            setenv(name.c_str(), value.c_str(), 1);
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(err, STDERR_FILENO);
        dup2(err, STDOUT_FILENO);
        dup2(in, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 when the program has not ended within the time.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An X server of the test's own, on a display number it picks itself.
class XServer {
public:
    XServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDERR_FILENO);
            dup2(null, STDOUT_FILENO);
            const std::string fd = std::to_string(fds[1]);
            const std::string path = xvfb.toStdString();
            execl(path.c_str(), path.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                  "1024x768x24", "-nolisten", "tcp", "-ac", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof number) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0 || number[got + static_cast<std::size_t>(n) - 1] == '\n') {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        if (got > 0)
            m_display = ":" + std::string(number, number + got - (number[got - 1] == '\n'));
    }
    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The client windows (named, mapped) under root, a window manager's frames looked
// through.
void CollectNamed(Display* x, Window under, int depth,
                  std::vector<std::pair<Window, std::string>>& found) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, under, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        char* title = nullptr;
        if (XFetchName(x, children[i], &title) && title)
            found.emplace_back(children[i], title);
        else if (depth < 3)
            CollectNamed(x, children[i], depth + 1, found);
        if (title)
            XFree(title);
    }
    if (children)
        XFree(children);
}

std::vector<std::pair<Window, std::string>> NamedWindows(Display* x) {
    std::vector<std::pair<Window, std::string>> found;
    CollectNamed(x, DefaultRootWindow(x), 0, found);
    return found;
}

// The main window: "Vantrel", or "Vantrel - " and what it shows.
bool IsMainTitle(const std::string& title) {
    return title == "Vantrel" || title.starts_with("Vantrel - ");
}

// A mapped window whose name satisfies the test, or 0.
template <class Test> Window FindNamed(Display* x, Test test) {
    for (const auto& [window, title] : NamedWindows(x))
        if (test(title))
            return window;
    return 0;
}

// Polls until what() is true or the time is up; whether it became true.
template <class What> bool PollFor(What what, std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        if (what())
            return true;
    return what();
}

void Tap(Display* x, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(x, symbol);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XFlush(x);
}

} // namespace

namespace {
// Both builds' programs, as the test data's column "program".
void AddProgramRows() {
    QTest::addColumn<QString>("program");
    QTest::newRow("tovix") << QStringLiteral(TOVIX_EXE_tovix);
    QTest::newRow("vantrel") << QStringLiteral(TOVIX_EXE_vantrel);
}
} // namespace

class DesktopSmokeTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindowOpensAndFileExitEndsTheProgram_data() { AddProgramRows(); }
    void mainWindowOpensAndFileExitEndsTheProgram();
    void documentsNamedOnTheCommandLineOpen_data() { AddProgramRows(); }
    void documentsNamedOnTheCommandLineOpen();
    void withoutADisplayNothingOfQtStarts();
    void aDisplayThatCannotBeReachedIsNoDisplay();
    void scriptRunsWriteNoIniFile();
    void aFreshScriptWindowGivesTheKeyboardToTheEditor_data();
    void aFreshScriptWindowGivesTheKeyboardToTheEditor();
};

namespace {

void EndProcess(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Whether a window manager has said it runs on the display.
bool WindowManagerRuns(Display* x) {
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool set = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &left, &data) == Success &&
                     items == 1;
    if (data)
        XFree(data);
    return set;
}

// A program started as a user starts it, on an X server of the test's own (with a
// window manager when one is named), up to its main window. failure says why not.
class Session {
public:
    Session(const std::string& program, const std::vector<std::string>& args,
            const QTemporaryDir& dir, const char* windowManager = nullptr)
        : m_errPath(dir.filePath("stderr.txt").toStdString()) {
        if (m_server.Display().empty()) {
            failure = skipped = "Xvfb is not installed";
            return;
        }
        m_x = XOpenDisplay(m_server.Display().c_str());
        if (!m_x) {
            failure = "cannot reach the X server";
            return;
        }
        const Environment env{{{"DISPLAY", m_server.Display()},
                               {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()},
                               {"XDG_RUNTIME_DIR", dir.path().toStdString()}},
                              {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}};
        if (windowManager) {
            const QString path = QStandardPaths::findExecutable(QString::fromUtf8(windowManager));
            if (path.isEmpty()) {
                failure = skipped = std::string(windowManager) + " is not installed";
                return;
            }
            m_manager = Start(path.toStdString(), {}, dir.path().toStdString(), env,
                              dir.filePath("manager.txt").toStdString());
            if (!PollFor([&] { return WindowManagerRuns(m_x); }, std::chrono::seconds(30))) {
                failure = std::string(windowManager) + " did not start";
                return;
            }
        }
        m_pid = Start(program, args, dir.path().toStdString(), env, m_errPath);
        XWindowAttributes attributes;
        if (!PollFor([&] { return (main = FindNamed(m_x, IsMainTitle)) != 0; },
                     std::chrono::seconds(30)) ||
            !XGetWindowAttributes(m_x, main, &attributes) || attributes.width <= 200 ||
            attributes.height <= 100)
            failure = "no main window; the program said: " + ReadText(m_errPath);
    }
    ~Session() {
        EndProcess(m_pid);
        EndProcess(m_manager);
        if (m_x)
            XCloseDisplay(m_x);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Display* X() const { return m_x; }

    // The main window's title now.
    std::string MainTitle() const {
        char* title = nullptr;
        std::string text;
        if (XFetchName(m_x, main, &title) && title)
            text = title;
        if (title)
            XFree(title);
        return text;
    }

    // File > Exit through the menu's keys, as a user types them, the keyboard given
    // to the main window first (as a window manager would). The exit status, or -1
    // (and failure says why).
    int FileExit() {
        int status = -1;
        for (int attempt = 0; attempt < 5 && status == -1; ++attempt) {
            XSetInputFocus(m_x, main, RevertToParent, CurrentTime);
            XSync(m_x, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const KeyCode alt = XKeysymToKeycode(m_x, XK_Alt_L);
            XTestFakeKeyEvent(m_x, alt, True, CurrentTime);
            Tap(m_x, XK_f);
            XTestFakeKeyEvent(m_x, alt, False, CurrentTime);
            XFlush(m_x);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Tap(m_x, XK_x);
            status = WaitFor(m_pid, std::chrono::seconds(5));
        }
        if (status != -1)
            m_pid = -1;
        if (status == -1)
            failure = "File > Exit did not end the program";
        if (status != 0)
            qWarning("%s", ReadText(m_errPath).c_str());
        return status;
    }

    std::string failure; // empty while all goes well
    std::string skipped; // what the machine lacks, when that is the failure
    Window main = 0;

private:
    XServer m_server;
    std::string m_errPath;
    Display* m_x = nullptr;
    pid_t m_manager = -1;
    pid_t m_pid = -1;
};

// Starts program with args in dir, waits for its main window and ends it through
// File > Exit. The exit status, or -1 after failure says why.
int RunUntilFileExit(const std::string& program, const std::vector<std::string>& args,
                     const QTemporaryDir& dir, std::string& failure) {
    Session session(program, args, dir);
    const int status = session.failure.empty() ? session.FileExit() : -1;
    failure = session.failure;
    return status;
}

} // namespace

void DesktopSmokeTest::mainWindowOpensAndFileExitEndsTheProgram() {
    QFETCH(QString, program);
    QTemporaryDir dir;
    std::string failure;
    const int status = RunUntilFileExit(program.toStdString(), {}, dir, failure);
    if (failure == "Xvfb is not installed")
        QSKIP("Xvfb is not installed");
    QVERIFY2(failure.empty(), failure.c_str());
    QCOMPARE(status, 0);
}

void DesktopSmokeTest::documentsNamedOnTheCommandLineOpen() {
    QFETCH(QString, program);
    QTemporaryDir dir;
    WriteShadedAvi(dir.filePath("clip.avi").toStdString(), 64, 48, 3);
    std::ofstream(dir.filePath("job.scr").toStdString()) << "# nothing to do\n";
    std::string failure;
    const int status =
        RunUntilFileExit(program.toStdString(), {"clip.avi", "job.scr"}, dir, failure);
    if (failure == "Xvfb is not installed")
        QSKIP("Xvfb is not installed");
    QVERIFY2(failure.empty(), failure.c_str());
    QCOMPARE(status, 0);
    // Both opened (the recent-file list, newest first, says so) and closed cleanly;
    // each program keeps its own list.
    const std::string video = QDir(dir.path()).absoluteFilePath("clip.avi").toStdString();
    const std::string script = QDir(dir.path()).absoluteFilePath("job.scr").toStdString();
    const QString name = QFileInfo(program).fileName();
    const QString ini = QStringLiteral("config/%1/%1.ini").arg(name);
    QCOMPARE(ReadText(dir.filePath(ini).toStdString()),
             "[Recent File List]\nFile1=" + script + "\nFile2=" + video + "\n");
    QCOMPARE(QDir(dir.filePath("config")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{name});
}

void DesktopSmokeTest::withoutADisplayNothingOfQtStarts() {
    QTemporaryDir dir;
    const std::string errPath = dir.filePath("stderr.txt").toStdString();
    const Environment none{{}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}};
    for (const char* program : {TOVIX_EXE_tovix, TOVIX_EXE_vantrel}) {
        const pid_t pid = Start(program, {"clip.avi"}, dir.path().toStdString(), none, errPath);
        QCOMPARE(WaitFor(pid, std::chrono::seconds(30)), 2);
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        QCOMPARE(ReadText(errPath), name +
                                        ": no display to open the main window on (DISPLAY is "
                                        "not set); run scripts with " +
                                        name + " -s script_file\n");
    }
    // -help with a display named: still no Qt (it would complain of the bad display).
    const Environment bad{{{"DISPLAY", ":99999"}}, {"QT_QPA_PLATFORM"}};
    const pid_t help = Start(TOVIX_EXE_tovix, {"-help"}, dir.path().toStdString(), bad, errPath);
    QCOMPARE(WaitFor(help, std::chrono::seconds(30)), 0);
    QVERIFY(ReadText(errPath).find("(version 3.2)") != std::string::npos);
    QVERIFY(ReadText(errPath).find("xcb") == std::string::npos);
}

// A DISPLAY that names no server, or a WAYLAND_DISPLAY alone that names no
// compositor, ends as no display does: one line naming -s and status 2, never an
// abort inside Qt.
void DesktopSmokeTest::aDisplayThatCannotBeReachedIsNoDisplay() {
    QTemporaryDir dir;
    const std::string errPath = dir.filePath("stderr.txt").toStdString();
    const Environment cases[] = {
        {{{"DISPLAY", ":987"}}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
        {{{"DISPLAY", ":987"}, {"QT_QPA_PLATFORM", "xcb"}}, {"WAYLAND_DISPLAY"}},
        {{{"WAYLAND_DISPLAY", "wayland-987"}, {"XDG_RUNTIME_DIR", dir.path().toStdString()}},
         {"DISPLAY", "QT_QPA_PLATFORM"}},
    };
    for (const Environment& env : cases)
        for (const char* program : {TOVIX_EXE_tovix, TOVIX_EXE_vantrel}) {
            const pid_t pid = Start(program, {"clip.avi"}, dir.path().toStdString(), env, errPath);
            QCOMPARE(WaitFor(pid, std::chrono::seconds(30)), 2);
            const std::string name =
                std::string(program).substr(std::string(program).rfind('/') + 1);
            const std::string said = ReadText(errPath);
            QVERIFY2(said.starts_with(name + ": no display to open the main window on (") &&
                         said.ends_with("); run scripts with " + name + " -s script_file\n") &&
                         std::ranges::count(said, '\n') == 1,
                     said.c_str());
            QVERIFY2(said.find(env.set.front().second) != std::string::npos, said.c_str());
        }
}

void DesktopSmokeTest::scriptRunsWriteNoIniFile() {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("job.scr").toStdString()) << "# nothing to do\n";
    const std::string errPath = dir.filePath("stderr.txt").toStdString();
    const Environment env{
        {{"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}, {"DISPLAY", ":99999"}},
        {"QT_QPA_PLATFORM"}};
    const pid_t pid =
        Start(TOVIX_EXE_tovix, {"-s", "job.scr"}, dir.path().toStdString(), env, errPath);
    QCOMPARE(WaitFor(pid, std::chrono::seconds(30)), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath("config")));
}

void DesktopSmokeTest::aFreshScriptWindowGivesTheKeyboardToTheEditor_data() {
    QTest::addColumn<QString>("windowManager");
    QTest::newRow("no window manager") << QString();
    QTest::newRow("openbox") << QStringLiteral("openbox");
}

// A script opened by File > Open, nothing clicked: a letter and a Space typed go
// into the editor (File > Save by its key writes them where the cursor was) and run
// nothing (the statement's output never appears).
void DesktopSmokeTest::aFreshScriptWindowGivesTheKeyboardToTheEditor() {
    QFETCH(QString, windowManager);
    QTemporaryDir dir;
    conv_test::WriteWav(dir.filePath("tone.wav").toStdString(), 2, 37800, 2000);
    const std::string script = "Wav2xa(tone.wav, out.xa, 37.8KHz, Stereo);\n";
    const std::string scriptPath = dir.filePath("job.scr").toStdString();
    std::ofstream(scriptPath) << script;
    const std::string manager = windowManager.toStdString();
    Session session(TOVIX_EXE_tovix, {}, dir, manager.empty() ? nullptr : manager.c_str());
    if (!session.skipped.empty())
        QSKIP(session.skipped.c_str());
    QVERIFY2(session.failure.empty(), session.failure.c_str());
    Display* x = session.X();
    // The keyboard goes to a window when it is mapped and when the one above it
    // goes: the window manager's work, done by the test when there is none.
    const auto keyboardTo = [&](Window window) {
        if (manager.empty())
            XSetInputFocus(x, window, RevertToParent, CurrentTime);
        return PollFor(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(x, &focus, &revert);
                return focus == window;
            },
            std::chrono::seconds(30));
    };
    const auto control = [&](KeySym key) {
        const KeyCode code = XKeysymToKeycode(x, XK_Control_L);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        Tap(x, key);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XFlush(x);
    };
    QVERIFY(keyboardTo(session.main));
    control(XK_o);
    Window open = 0;
    QVERIFY(PollFor([&] { return (open = FindNamed(x, [](auto& t) { return t == "Open"; })); },
                    std::chrono::seconds(30)));
    QVERIFY(keyboardTo(open));
    for (const KeySym key : {XK_j, XK_o, XK_b, XK_period, XK_s, XK_c, XK_r, XK_Return})
        Tap(x, key);
    // Active, the window names its document.
    QVERIFY2(PollFor([&] { return session.MainTitle() == "Vantrel - job.scr"; },
                     std::chrono::seconds(30)),
             session.MainTitle().c_str());
    QVERIFY(keyboardTo(session.main));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Tap(x, XK_q);
    Tap(x, XK_space);
    const QString out = dir.filePath("out.xa");
    QVERIFY2(!PollFor([&] { return QFileInfo::exists(out); }, std::chrono::seconds(2)),
             "a key typed into the fresh window ran the script");
    control(XK_s);
    const std::string typed = "q " + script;
    PollFor([&] { return ReadText(scriptPath) == typed; }, std::chrono::seconds(10));
    QCOMPARE(ReadText(scriptPath), typed);
    QCOMPARE(session.FileExit(), 0);
    QVERIFY(!QFileInfo::exists(out));
}

QTEST_GUILESS_MAIN(DesktopSmokeTest)
#include "desktop_smoke_test.moc"

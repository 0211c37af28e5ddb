// SIGINT or SIGTERM taken by one of the encoders' helper threads while the thread that
// makes temporary files holds it off (as it does while it makes one) waits for that
// thread, whose handler then removes every file it made, the one made after the signal
// was sent too.

#include "codec/kova_frames_ahead.h"
#include "codec/kova_workers.h"
#include "codec/xa_encoder.h"
#include "platform/file_removal.h"
#include "platform/temporary_file.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Pool {
    const char* name;
    std::function<std::shared_ptr<void>(const std::string& dir)> start;
};

TEST(EncoderSignals, ASignalAHelperTakesWaitsForTheThreadThatMakesFiles) {
    const std::string dir =
        testing::TempDir() + "encoder_signals_" + std::to_string(::getpid()) + "/";
    const Pool pools[] = {
        {"frame parts", [](const std::string&) { return std::make_shared<KovaWorkers>(3); }},
        {"frames ahead",
         [](const std::string&) { return std::make_shared<KovaFramesAhead>(3, 32, 32, 2); }},
        {"sound",
         [](const std::string& d) {
             return std::make_shared<CXaEncoder>(d + "sound.xa", true, 2, 44100.0, 5);
         }},
    };
    for (const Pool& pool : pools) {
        SCOPED_TRACE(pool.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            AllowUnnamedFiles(false); // named files: those a signal has to remove
            TemporaryFile first(dir, "tovxtmp", "str");
            const auto threads = pool.start(dir);
            {
                sigset_t held, previous;
                sigemptyset(&held);
                sigaddset(&held, SIGTERM);
                pthread_sigmask(SIG_BLOCK, &held, &previous);
                ::kill(::getpid(), SIGTERM); // only a helper can take it now
                ::usleep(20000);             // time for a helper thread to take it, if one could
                TemporaryFile second(dir, "tovxtmp", "xa");
                const std::string names = first.Path() + "\n" + second.Path() + "\n";
                if (!first.Created() || !second.Created() ||
                    ::write(pipeEnds[1], names.data(), names.size()) !=
                        static_cast<ssize_t>(names.size()))
                    _exit(3);
                pthread_sigmask(SIG_SETMASK, &previous, nullptr); // the signal arrives here
            }
            _exit(4);
        }
        ::close(pipeEnds[1]);
        std::string names;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            names.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 2) << "the helper took the signal";
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string().rfind("tovxtmp", 0), 0u) << e.path();
    }
    fs::remove_all(dir);
}

} // namespace

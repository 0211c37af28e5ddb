#pragma once
// Runs `tovix -s job.scr` as a user does from a terminal, in a directory of the
// test's own: no display, standard input from /dev/null, both outputs kept.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "media/temp_dir.h"

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> b = ReadBytes(path);
    return {b.begin(), b.end()};
}

// The file of frame n of a numbered sequence: prefix, four digits, extension.
inline std::string SequenceFile(const std::string& prefix, int n, const std::string& extension) {
    std::string digits = std::to_string(n);
    digits.insert(0, digits.size() < 4 ? 4 - digits.size() : 0, '0');
    return prefix + digits + extension;
}

// Which standard handles the program gets: all three (input from /dev/null), no
// standard output (input is then some other open handle), or neither of the two.
enum class StandardHandles { Normal, NoStdout, NoStdinNoStdout };

// Starts program with args in directory, with no display, without waiting; its
// outputs go to the files outPath and errPath. A run still going after
// timeoutSeconds (0: no limit) is killed by SIGALRM.
inline pid_t StartProgramIn(const std::filesystem::path& directory, const std::string& program,
                            std::vector<std::string> args, const std::string& outPath,
                            const std::string& errPath,
                            StandardHandles handles = StandardHandles::Normal,
                            unsigned timeoutSeconds = 0) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    if (chdir(directory.c_str()) != 0)
        _exit(127);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    if (handles == StandardHandles::Normal) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        close(in);
    } else {
        close(STDOUT_FILENO);
        if (handles == StandardHandles::NoStdinNoStdout)
            close(STDIN_FILENO);
        else
            dup2(err, STDIN_FILENO);
    }
    close(out);
    close(err);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    alarm(timeoutSeconds); // the alarm outlives the exec and ends a run that hangs
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Runs program with args in directory, with no display; the outputs go through
// files in the directory. A run still going after timeoutSeconds (0: no limit) is
// killed, and its status stays -1.
inline ProgramRun RunProgramIn(const std::filesystem::path& directory, const std::string& program,
                               std::vector<std::string> args,
                               StandardHandles handles = StandardHandles::Normal,
                               unsigned timeoutSeconds = 0) {
    const std::string outPath = (directory / "stdout.txt").string();
    const std::string errPath = (directory / "stderr.txt").string();
    const pid_t pid = StartProgramIn(directory, program, std::move(args), outPath, errPath, handles,
                                     timeoutSeconds);
    ProgramRun r;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    return r;
}

// True when process pid holds a file of directory open that has no name there (a
// temporary file or an output being written, where the file system makes files
// without a name).
inline bool HoldsUnnamedFileIn(pid_t pid, const std::filesystem::path& directory) {
    std::error_code error;
    const std::string prefix = std::filesystem::canonical(directory, error).string() + "/";
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string link = std::filesystem::read_symlink(fd.path(), error).string();
        if (link.rfind(prefix, 0) == 0 && link.ends_with(" (deleted)"))
            return true;
    }
    return false;
}

// The sample media of the repository's generator in directory: frames/clip0000.rgb
// ... (320 x 240, 15 a second), movie.avi with a stereo sound track, tone.wav.
inline ProgramRun MakeSamplesIn(const std::filesystem::path& directory, int seconds) {
    return RunProgramIn(directory, std::string(TOVIX_BINARY_DIR) + "/tools/tovix_samples",
                        {".", std::to_string(seconds)});
}

class ScriptProgramTest : public ::testing::Test {
protected:
    ProgramRun RunProgram(const std::string& program, std::vector<std::string> args) {
        return RunProgramIn(dir.Path(), program, std::move(args));
    }

    // Writes the script as job.scr and runs it with tovix -s; a run still going after
    // timeoutSeconds (0: no limit) is killed, and its status stays -1.
    ProgramRun RunScript(const std::string& text, unsigned timeoutSeconds = 0) {
        std::ofstream(dir / "job.scr", std::ios::binary) << text;
        return RunProgramIn(dir.Path(), TOVIX_EXE_tovix, {"-s", "job.scr"}, StandardHandles::Normal,
                            timeoutSeconds);
    }

    std::vector<std::uint8_t> FileBytes(const std::string& name) const {
        return ReadBytes(dir / name);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

    TempDir dir{"script_commands"};
};

#pragma once
// What temporary and target files share: names unique to the run, unnamed files
// where the file system makes them, and the names a signal that ends the program
// removes first.

#include <signal.h>
#include <string>

// Names that SIGINT or SIGTERM removes before it ends the program (unless the program
// handles those signals itself). Call from the thread that makes the files: a signal
// another thread takes is passed on to it. A slot, or -1 when none is free (the name
// then stays, as after SIGKILL).
int RemoveOnSignal(const std::string& path);
void KeepOnSignal(int slot);

// Holds SIGINT and SIGTERM off while it lives, so that a file made and recorded in
// one step is never left between the two.
class SignalsHeldOff {
public:
    SignalsHeldOff();
    ~SignalsHeldOff();
    SignalsHeldOff(const SignalsHeldOff&) = delete;
    SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

private:
    sigset_t m_previous;
};

// A name that no file of this run had: prefix, six random characters, suffix. It
// costs no system call.
std::string UniqueFileName(const std::string& prefix, const std::string& suffix);
// Creates a file under a name no file had: prefix, six random characters, suffix
// (prefix includes its directory). The descriptor (open for reading and writing), or
// -1; path then holds the name.
int CreateUniqueFile(const std::string& prefix, const std::string& suffix, std::string& path);

// An unnamed file in directory ("" for the current one), open for reading and
// writing, that is gone once its descriptor is closed unless it is linked first. -1
// when the file system makes none (errno) or unnamed files are not allowed.
int CreateUnnamedFile(const std::string& directory);
// A name by which an unnamed file's descriptor opens the file again.
std::string UnnamedFilePath(int fd);
// Gives the unnamed file of fd the name path, which no file may have yet (EEXIST
// otherwise). Where the system makes no link to it, a copy is made under the name
// when orCopy allows: a name that others see while it is copied should not. False
// (errno) when neither could be made.
bool LinkUnnamedFile(int fd, const std::string& path, bool orCopy = true);

// Unnamed files are made where the file system allows (the default); off, every file
// is made under a unique name at once, as on a file system without them.
void AllowUnnamedFiles(bool allow);

// The directory that holds path, as the file system has it: its part up to the last
// '/', separator included ("" when it has none).
std::string DirectoryOf(const std::string& path);

#include "platform/target_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/file_removal.h"

namespace {

constexpr int kAttempts = 100;

// The permissions a new file gets: 0666 less the umask, read without changing it
// (another thread may be creating files meanwhile).
mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            unsigned value = 0;
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "Umask: %o", &value) == 1)
                    mask = static_cast<mode_t>(value);
            std::fclose(status);
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// The part of the unique name that follows the target's: the file a run is writing
// sits beside its target and says whose it is.
std::string PendingPrefix(const std::string& target) {
    const std::string directory = DirectoryOf(target);
    // A name near the longest a directory takes leaves no room for more.
    if (target.size() - directory.size() > 200)
        return directory + "tovxtmp-";
    return target + ".tovxtmp-";
}

bool Refused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

TargetFile::~TargetFile() {
    Discard();
}

TargetFile::TargetFile(TargetFile&& other) noexcept {
    *this = std::move(other);
}

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_target = std::move(other.m_target);
        m_pending = std::move(other.m_pending);
        m_fd = std::exchange(other.m_fd, -1);
        m_slot = std::exchange(other.m_slot, -1);
        m_mode = other.m_mode;
        m_nameFree = other.m_nameFree;
    }
    return *this;
}

bool TargetFile::Create(const std::string& target) {
    Discard();
    m_target = target;
    m_mode = 0;
    m_nameFree = false;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // The file the link points to takes the output, as a write through it would.
            char resolved[PATH_MAX];
            if (::stat(target.c_str(), &st) == 0 && ::realpath(target.c_str(), resolved))
                m_target = resolved;
            else if (errno != ENOENT)
                return false;
            else
                st.st_mode = S_IFREG | NewFileMode(); // a dangling link: a new file
        }
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return false;
        }
        if ((st.st_mode & 0777) != NewFileMode())
            m_mode = st.st_mode & 0777;
    } else if (errno == ENOENT) {
        m_nameFree = true;
    } else {
        return false;
    }
    const std::string directory = DirectoryOf(m_target);
    m_fd = CreateUnnamedFile(directory);
    if (m_fd < 0) {
        if (!Refused(errno))
            return false;
        // No signal between creating the file and recording its name: it would be left.
        const SignalsHeldOff held;
        m_fd = CreateUniqueFile(PendingPrefix(m_target), "", m_pending);
        if (m_fd < 0) {
            m_pending.clear();
            return false;
        }
        m_slot = RemoveOnSignal(m_pending);
    }
    if (m_mode != 0)
        ::fchmod(m_fd, static_cast<mode_t>(m_mode));
    return true;
}

std::string TargetFile::PendingPath() const {
    return m_pending.empty() && m_fd >= 0 ? UnnamedFilePath(m_fd) : m_pending;
}

bool TargetFile::Commit() {
    if (m_fd < 0)
        return false;
    if (m_pending.empty() && m_nameFree && LinkUnnamedFile(m_fd, m_target, false)) {
        // Nothing had the name when the file was made: one link gives it, at once and
        // whole. Had another run named its file meanwhile (EEXIST), this one replaces it
        // below, as the one that ends last. A close that fails (as only a network file
        // system's may) takes the name away again.
        m_nameFree = false;
        if (::close(std::exchange(m_fd, -1)) == 0)
            return true;
        const int why = errno;
        ::unlink(m_target.c_str());
        errno = why;
        return false;
    }
    if (m_pending.empty()) {
        // A name of its own first (removed, should a signal come before the rename).
        bool linked = false;
        for (int attempt = 0; attempt < kAttempts && !linked; ++attempt) {
            m_pending = UniqueFileName(PendingPrefix(m_target), "");
            m_slot = RemoveOnSignal(m_pending);
            linked = LinkUnnamedFile(m_fd, m_pending);
            if (!linked) {
                KeepOnSignal(std::exchange(m_slot, -1));
                if (errno != EEXIST)
                    break;
            }
        }
        if (!linked) {
            const int why = errno;
            m_pending.clear();
            Discard();
            errno = why;
            return false;
        }
    }
    bool named = ::close(std::exchange(m_fd, -1)) == 0;
    named = named && ::rename(m_pending.c_str(), m_target.c_str()) == 0;
    const int why = errno;
    if (!named)
        ::unlink(m_pending.c_str());
    KeepOnSignal(std::exchange(m_slot, -1));
    m_pending.clear();
    errno = why;
    return named;
}

void TargetFile::Discard() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_pending.empty()) {
        ::unlink(m_pending.c_str());
        m_pending.clear();
    }
    KeepOnSignal(std::exchange(m_slot, -1));
}

bool StdioTargetFile::Create(const std::string& target) {
    Discard();
    if (!m_target.Create(target))
        return false;
    // A descriptor of the stream's own: closing the stream leaves the file pending.
    const int fd = ::dup(m_target.Descriptor());
    m_file.reset(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!m_file) {
        if (fd >= 0)
            ::close(fd);
        m_target.Discard();
        return false;
    }
    return true;
}

bool StdioTargetFile::Commit() {
    const bool written = CloseStdioFile(m_file);
    return m_target.Commit() && written;
}

void StdioTargetFile::Discard() {
    m_file.reset();
    m_target.Discard();
}

bool StdioTargetFile::Flush() {
    return m_file && std::fflush(m_file.get()) == 0 && std::ferror(m_file.get()) == 0;
}

/*
 * Loops over pread and pwrite until the count is met, the transfer stops or an error ends it,
 * leaving the descriptor's own file position unchanged.
 */
#include "platform/descriptor_io.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

std::int64_t PreadAll(int fd, void* data, std::int64_t count, std::int64_t offset) {
    auto* p = static_cast<std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are reported in preference to the error.
            return done ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t PwriteAll(int fd, const void* data, std::int64_t count, std::int64_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, p + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // No progress without an error would otherwise loop forever.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void UniqueFd::Reset() {
    // The member becomes -1 before close runs, so a second Reset does nothing.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

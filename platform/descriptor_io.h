#pragma once
// Whole reads and writes on a descriptor at a given offset, past short transfers
// and interrupted calls, and a descriptor closed by its holder on every path.

#include <cstdint>
#include <utility>

// Bytes read from offset on: fewer than count at the end of the file, -1 when the
// first read fails.
std::int64_t PreadAll(int fd, void* data, std::int64_t count, std::int64_t offset);
// Bytes written from offset on: fewer than count when a write failed.
std::int64_t PwriteAll(int fd, const void* data, std::int64_t count, std::int64_t offset);

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void Reset();

private:
    int m_fd = -1;
};

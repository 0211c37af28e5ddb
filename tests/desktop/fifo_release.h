#pragma once
// While it lives, opens its FIFOs now and then from the other end and closes them
// again, so that an open that waits for a writer or for a reader ends (a write into
// the FIFO then fails, SIGPIPE being ignored meanwhile): a fault that would block
// fails its test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class FifoRelease {
public:
    explicit FifoRelease(std::vector<std::string> fifos)
        : m_pipe_signal(std::signal(SIGPIPE, SIG_IGN)), m_thread([this, fifos = std::move(fifos)] {
              std::unique_lock lock(m_mutex);
              while (!m_done.wait_for(lock, std::chrono::seconds(2), [this] { return m_end; }))
                  for (const std::string& fifo : fifos)
                      for (const int mode : {O_WRONLY, O_RDONLY})
                          if (const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK); fd >= 0)
                              ::close(fd);
          }) {}
    ~FifoRelease() {
        {
            const std::lock_guard lock(m_mutex);
            m_end = true;
        }
        m_done.notify_all();
        m_thread.join();
        std::signal(SIGPIPE, m_pipe_signal);
    }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

private:
    void (*m_pipe_signal)(int);
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_end = false;
    std::thread m_thread; // last: it starts once the rest is made
};

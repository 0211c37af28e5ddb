#pragma once
// A fresh directory under the test temporary directory, removed afterwards. Its name
// holds the running test's and the process's, as tests of one suite (and other
// builds of the same suite) may run at the same time.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

class TempDir {
public:
    explicit TempDir(const std::string& name)
        : m_path(std::filesystem::path(testing::TempDir()) /
                 (name + "_" + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                  std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of name inside the directory, as a string that ends the way name does.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes = {}) const {
        std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_path;
};

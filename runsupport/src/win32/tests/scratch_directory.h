/*
 * Gives a running test an empty directory of its own, where relative file names then land. The
 * constructor clears it and makes it current; the destructor goes back and deletes it. The current
 * directory is shared by the whole process, so objects must not overlap across threads.
 */
#pragma once
// A scratch directory that is the current directory while a test runs, and
// small helpers for the files a test puts there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "win32_api.h"

namespace win32_test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        // Null outside a running test, so the object must be made within one, as a fixture member
        // is.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');  // a value-parameterised test's name has slashes
        path_ = std::filesystem::temp_directory_path() /
                ("kestav-" + std::to_string(::GetCurrentProcessId()) + "-" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // Windows will not remove a process's current directory, so this comes before the
        // deletion.
        std::filesystem::current_path(previous_, ignored);
        // Read-only files would stay behind.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void put(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace win32_test

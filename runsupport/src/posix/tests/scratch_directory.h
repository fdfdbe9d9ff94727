/*
 * Makes a uniquely named directory current on construction, then restores the previous one and
 * deletes the tree on destruction; the current directory is process-wide, so nest instances rather
 * than overlap them.
 */
#pragma once
// A scratch directory that is the current directory while a test runs, and
// small helpers for the files a test puts there.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace posix_test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp overwrites the six X's in place, so this must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestav-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", {});
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        // Step out before the directory is removed; the error_code overloads report failure
        // without throwing from the destructor.
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void touch(const std::filesystem::path& path, const std::string& text = "x") {
    // Replaces existing content; the temporary stream closes before touch returns.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopenable file reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace posix_test

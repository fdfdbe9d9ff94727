#pragma once
// A scratch directory that is the current directory while a test runs: the
// drive C of a host under test. Files are put there and read back as text.

#include <filesystem>
#include <string>

#include "platform.h"

namespace kestav::testing {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return directory_.path(); }

private:
    TemporaryDirectory directory_;
    std::filesystem::path previous_;
};

// Creates or empties `file` and writes `text` into it.
void putText(const std::filesystem::path& file, const std::string& text = "x");
// The whole of `file`; "" when it cannot be read.
std::string textOf(const std::filesystem::path& file);

}  // namespace kestav::testing

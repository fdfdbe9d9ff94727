#pragma once
// Files as plain runs of bytes, and a comparison that shows where two runs
// part.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

// The whole file; a missing file is a test failure (std::runtime_error).
Bytes readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

// The names in `directory`, sorted by byte value.
std::vector<std::string> entriesOf(const std::filesystem::path& directory);

// Success when the two runs are equal; otherwise the sizes, the offset of
// the first difference and the bytes around it in hex, so that a failure
// on a file of megabytes stays readable.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected);

}  // namespace e2e

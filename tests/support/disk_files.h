#pragma once
// Files on a real disk as plain runs of bytes.

#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"

namespace kestav::testing {

// The whole file. A file that cannot be opened is a test failure: it throws
// std::runtime_error, so that a missing file never reads as an empty one.
Bytes readBytes(const std::filesystem::path& file);
// Creates or empties `file` and writes `bytes`; throws when it cannot.
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

// The names in `directory`, sorted by byte value.
std::vector<std::string> entriesOf(const std::filesystem::path& directory);

}  // namespace kestav::testing

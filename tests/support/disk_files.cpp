/*
 * Moves whole files between disk and memory in binary mode, so that no byte is translated, and
 * lists a directory in a repeatable order.
 */
#include "disk_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestav::testing {

Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // check covers both.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator gives entries in no specified order; sorting lets tests compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kestav::testing

/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and compares byte runs.
 * File errors are thrown, while a mismatch comes back as an assertion result for the caller to
 * report. That result's text shows both runs around the same offset. The functions share no state.
 */
#include "disk_bytes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {
namespace {

std::string hexAround(const Bytes& bytes, std::size_t at) {
    // Offsets are unsigned, so an offset below 8 would wrap if 8 were subtracted. Offset 20 shows
    // bytes 12 to 27, with byte 20 in brackets.
    const std::size_t from = at < 8 ? 0 : at - 8;
    const std::size_t to = std::min(bytes.size(), at + 8);
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        char cell[8];
        std::snprintf(cell, sizeof cell, i == at ? "[%02X]" : " %02X ", bytes[i]);
        text += cell;
    }
    return text.empty() ? "(nothing)" : text;
}

}  // namespace

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    // Passing both ends stops the scan at the shorter run. If 3 bytes match the start of 5, the
    // offset is 3 and the shorter run's dump has no bracketed byte.
    const auto parted = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (parted.first == actual.end() && parted.second == expected.end()) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(parted.first - actual.begin());
    return ::testing::AssertionFailure()
           << "actual " << actual.size() << " bytes, expected " << expected.size()
           << " bytes; first difference at offset " << at << "\n  actual:   " << hexAround(actual, at)
           << "\n  expected: " << hexAround(expected, at);
}

}  // namespace e2e

#pragma once
// Scan records as the scan file holds them, and the list file bytes that
// the list builder is expected to write for them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"

namespace kestav::testing {

inline constexpr std::size_t ScanRecordSize = 129;
inline constexpr std::size_t ListRecordSize = 66;

// A 129-byte scan record whose bytes are exactly `raw`, then `filler`.
inline Bytes rawRecord(const std::string& raw, std::uint8_t filler = 'Q') {
    Bytes record(ScanRecordSize, filler);
    std::copy_n(raw.begin(), std::min(raw.size(), ScanRecordSize), record.begin());
    return record;
}

// A 129-byte scan record: `path`, a NUL, then `filler` to the end. The
// filler shows that nothing after the path's NUL reaches the list.
inline Bytes scanRecord(const std::string& path, std::uint8_t filler = 'Q') {
    return rawRecord(path + std::string(1, '\0'), filler);
}

inline Bytes scanFileOf(const std::vector<Bytes>& records) {
    Bytes file;
    for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
    return file;
}

// A 66-byte list record: `text` and NUL bytes after it.
inline Bytes listRecord(const std::string& text) {
    Bytes record(ListRecordSize, 0);
    std::copy_n(text.begin(), std::min(text.size(), ListRecordSize), record.begin());
    return record;
}

struct ListPair {
    std::string path;
    std::string name;
};

// A list file written as text lines: records separated by LF, each ended
// by CR, the file ended by 0x1A.
inline Bytes listFileOf(const std::vector<ListPair>& pairs) {
    Bytes file;
    for (const ListPair& pair : pairs) {
        for (const std::string* text : {&pair.path, &pair.name}) {
            if (!file.empty()) file.push_back(0x0A);
            const Bytes record = listRecord(*text);
            file.insert(file.end(), record.begin(), record.end());
            file.push_back(0x0D);
        }
    }
    file.push_back(0x1A);
    return file;
}

}  // namespace kestav::testing

#pragma once
// A second, independent reading of what the list builder must leave on
// disk: the ".GIF" filter over 129-byte scan records, and the bytes of a
// list file of text lines. Written from the rules, not from the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runsupport/text_bytes.h"

namespace kestav::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t ScanRecordSize = 129;
inline constexpr std::size_t PathWidth = 66;
using runsupport::text::CarriageReturn;
using runsupport::text::EndOfFile;
using runsupport::text::LineFeed;
using runsupport::text::Tab;

// The bytes of one text record as kind t writes them: trailing blanks
// dropped, then each 8-byte group that is followed by more than nothing
// and ends in two blanks loses its trailing blanks to one TAB, unless the
// record holds a quote or an apostrophe.
inline Bytes tabCompressed(Bytes record) {
    if (std::find(record.begin(), record.end(), '\'') != record.end() ||
        std::find(record.begin(), record.end(), '"') != record.end()) {
        return record;
    }
    Bytes out;
    std::size_t group = 0;
    for (; record.size() - group > 8; group += 8) {
        if (record[group + 6] == ' ' && record[group + 7] == ' ') {
            std::size_t kept = 8;
            while (kept > 0 && record[group + kept - 1] == ' ') --kept;
            out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(group),
                       record.begin() + static_cast<std::ptrdiff_t>(group + kept));
            out.push_back(Tab);
        } else {
            out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(group),
                       record.begin() + static_cast<std::ptrdiff_t>(group + 8));
        }
    }
    out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(group), record.end());
    return out;
}

// A file opened for output with kind `kind`, written with line ends before
// each record but the first, then closed. Kind b has no separators and no
// end byte; n and t drop trailing blanks, t compresses them; u keeps all.
inline Bytes listFileBytes(char kind, const std::vector<Bytes>& records) {
    Bytes file;
    bool first = true;
    for (Bytes record : records) {
        if (kind == 'b') {
            file.insert(file.end(), record.begin(), record.end());
            continue;
        }
        if (!first) file.push_back(LineFeed);
        first = false;
        if (kind != 'u') {
            while (!record.empty() && record.back() == ' ') record.pop_back();
        }
        if (kind == 't') record = tabCompressed(record);
        file.insert(file.end(), record.begin(), record.end());
        file.push_back(CarriageReturn);
    }
    if (kind != 'b') file.push_back(EndOfFile);
    return file;
}

// The path record and the name record of a scan record's first 66 bytes,
// or nothing when its path does not end in ".GIF".
struct ListPair {
    Bytes path;
    Bytes name;
};

inline std::optional<ListPair> listPairOf(const std::uint8_t* pathBytes) {
    std::size_t length = 0;
    while (length < PathWidth && pathBytes[length] != 0) ++length;
    if (length < 4) return std::nullopt;
    const std::uint8_t* end = pathBytes + length;
    if (end[-4] != '.' || end[-3] != 'G' || end[-2] != 'I' || end[-1] != 'F') return std::nullopt;
    ListPair pair;
    pair.path.assign(pathBytes, end);
    const std::uint8_t* nameStart = pathBytes;
    for (const std::uint8_t* p = pathBytes; p != end; ++p) {
        if (*p == '\\') nameStart = p + 1;
    }
    pair.name.assign(nameStart, end);
    pair.path.resize(PathWidth, 0);
    pair.name.resize(PathWidth, 0);
    return pair;
}

// What one run of the list builder over a scan file read as kind b must
// give: how many paths matched, and the records of the list, in order.
struct ScanVerdict {
    bool refused = false;  // the scan file cannot be opened as kind b
    std::size_t matches = 0;
    std::vector<Bytes> records;
};

inline ScanVerdict filterScan(const Bytes& scan) {
    ScanVerdict verdict;
    if (scan.size() >= 2 && scan[0] >= 'A' && scan[0] <= 'Z' && scan[1] == EndOfFile) {
        verdict.refused = true;
        return verdict;
    }
    for (std::size_t at = 0; at < scan.size(); at += ScanRecordSize) {
        Bytes record(
            scan.begin() + static_cast<std::ptrdiff_t>(at),
            scan.begin() + static_cast<std::ptrdiff_t>(std::min(scan.size(), at + ScanRecordSize)));
        record.resize(ScanRecordSize, ' ');  // a short last record is filled with blanks
        if (const auto pair = listPairOf(record.data())) {
            ++verdict.matches;
            verdict.records.push_back(pair->path);
            verdict.records.push_back(pair->name);
        }
    }
    return verdict;
}

// The exit status for a number of matches: the count stops at 65535 and
// the status at 255.
inline std::uint8_t listExitStatus(std::size_t matches) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(matches, 255));
}

}  // namespace kestav::testing

#pragma once
// The files the programs read and write, built from their layout as the
// file formats document it and not from the programs' code or constants,
// so that a fault in the programs fails the tests that expect these bytes:
// the scan file of 129-byte records, the ".GIF" filter over it, the list
// file of text lines as each record kind writes it, the KESTAV1 list of
// path and name records, and the scrambled entry that KESTAV0 writes.
// Header-only, so that the fuzz targets use it without the test library.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scramble_oracle.h"

namespace kestav::testing {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t ScanRecordSize = 129;
inline constexpr std::size_t ListRecordSize = 66;  // a path record or a name record
inline constexpr std::size_t EntryRecordSize = 63;
inline constexpr std::size_t TailLimit = 127;

inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t LineFeed = 0x0A;
inline constexpr std::uint8_t CarriageReturn = 0x0D;
inline constexpr std::uint8_t EndOfFile = 0x1A;

// ---- The scan file

// A 129-byte scan record whose bytes are exactly `raw`, then `filler`.
inline Bytes rawRecord(std::string_view raw, std::uint8_t filler = 'Q') {
    if (raw.size() > ScanRecordSize) throw std::invalid_argument("longer than a scan record");
    Bytes record(ScanRecordSize, filler);
    std::copy(raw.begin(), raw.end(), record.begin());
    return record;
}

// A scan record: `path`, a NUL, then `filler` to the end; the filler shows
// that nothing after the path's NUL reaches the list.
inline Bytes scanRecord(std::string_view path, std::uint8_t filler = 'Q') {
    Bytes record = rawRecord(path.substr(0, std::min(path.size(), ScanRecordSize)), filler);
    if (path.size() < ScanRecordSize) record[path.size()] = 0;
    return record;
}

// The records one after the other, as the scan file holds them.
inline Bytes scanFile(const std::vector<Bytes>& records) {
    Bytes file;
    for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
    return file;
}

// ---- The list file's layout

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
        const auto start = record.begin() + static_cast<std::ptrdiff_t>(group);
        if (record[group + 6] == ' ' && record[group + 7] == ' ') {
            std::size_t kept = 8;
            while (kept > 0 && record[group + kept - 1] == ' ') --kept;
            out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(kept));
            out.push_back(Tab);
        } else {
            out.insert(out.end(), start, start + 8);
        }
    }
    out.insert(out.end(), record.begin() + static_cast<std::ptrdiff_t>(group), record.end());
    return out;
}

// A file opened for output with kind `kind` ('b', 'n', 't' or 'u'), its
// records written one by one, then closed. Kind b has no separators and no
// end byte. The text kinds end each record with CR, put LF before every
// record but the first and end the file with 0x1A; n and t drop a record's
// trailing blanks, t also compresses them, u keeps every byte.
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

// ---- The list of KESTAV1

// A 66-byte list record: `text`, then NUL bytes.
inline Bytes listRecord(std::string_view text) {
    if (text.size() > ListRecordSize) throw std::invalid_argument("longer than a list record");
    Bytes record(ListRecordSize, 0);
    std::copy(text.begin(), text.end(), record.begin());
    return record;
}

struct ListPair {
    std::string path;
    std::string name;
};

// The list file of kind n that KESTAV1 writes for these matches: the path
// record and the name record of each, in order.
inline Bytes listFileOf(const std::vector<ListPair>& pairs) {
    std::vector<Bytes> records;
    for (const ListPair& pair : pairs) {
        records.push_back(listRecord(pair.path));
        records.push_back(listRecord(pair.name));
    }
    return listFileBytes('n', records);
}

// The path record and the name record of a scan record, or nothing when the
// path in its first 66 bytes (up to a NUL) does not end in ".GIF". The name
// is what follows the last backslash, the whole path when there is none.
inline std::optional<ListPair> listPairOf(const std::uint8_t* scanRecordBytes) {
    std::size_t length = 0;
    while (length < ListRecordSize && scanRecordBytes[length] != 0) ++length;
    const std::string path(scanRecordBytes, scanRecordBytes + length);
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".GIF") != 0) return std::nullopt;
    const std::size_t slash = path.rfind('\\');
    return ListPair{path, slash == std::string::npos ? path : path.substr(slash + 1)};
}

// What one run of KESTAV1 over a scan file read as kind b must give.
struct ScanVerdict {
    bool refused = false;  // the scan file bears the mark of another kind
    std::size_t matches = 0;
    std::vector<Bytes> records;  // the list's records, in order
};

inline ScanVerdict filterScan(const Bytes& scan) {
    ScanVerdict verdict;
    if (scan.size() >= 2 && scan[0] >= 'A' && scan[0] <= 'Z' && scan[1] == EndOfFile) {
        verdict.refused = true;
        return verdict;
    }
    for (std::size_t at = 0; at < scan.size(); at += ScanRecordSize) {
        const auto from = scan.begin() + static_cast<std::ptrdiff_t>(at);
        Bytes record(
            from, from + static_cast<std::ptrdiff_t>(std::min(ScanRecordSize, scan.size() - at)));
        record.resize(ScanRecordSize, ' ');  // a short last record is filled with blanks
        if (const auto pair = listPairOf(record.data())) {
            ++verdict.matches;
            verdict.records.push_back(listRecord(pair->path));
            verdict.records.push_back(listRecord(pair->name));
        }
    }
    return verdict;
}

// The list file KESTAV1 writes for `scan`, when it has a match.
inline Bytes listFileFor(const Bytes& scan) { return listFileBytes('n', filterScan(scan).records); }

// KESTAV1's exit status: the number of matches, low 8 bits, no more than
// 255 once the count stops at 65535.
inline std::uint8_t listExitStatus(std::size_t matches) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(matches, 255));
}

// ---- The command tail and the entry of KESTAV0

// Tail byte k, counted from 1, of the tail as the program receives it: NUL
// where the tail, cut to 127 bytes, does not reach.
inline std::uint8_t tailByte(std::string_view tail, std::size_t k) {
    return k <= tail.size() && k <= TailLimit ? static_cast<std::uint8_t>(tail[k - 1]) : 0;
}

// The list key: tail bytes 2 to 4.
inline std::array<std::uint8_t, 3> keyOf(std::string_view tail) {
    return {tailByte(tail, 2), tailByte(tail, 3), tailByte(tail, 4)};
}

// The record KESTAV0 writes for `tail`: tail bytes 5 to 67, each replaced
// by its scrambled form, the trailing run of scrambled bytes of 0x20 or
// less made NUL.
inline Bytes entryRecord(std::string_view tail) {
    const ByteTable& table = scrambleTable();
    Bytes record(EntryRecordSize);
    for (std::size_t i = 0; i < EntryRecordSize; ++i) record[i] = table[tailByte(tail, 5 + i)];
    for (std::size_t i = EntryRecordSize; i > 0 && record[i - 1] <= 0x20; --i) record[i - 1] = 0;
    return record;
}

// The list file of kind u that KESTAV0 writes for `tail`: the entry, CR,
// 0x1A.
inline Bytes entryFileFor(std::string_view tail) { return listFileBytes('u', {entryRecord(tail)}); }

}  // namespace kestav::testing

#pragma once
// The records the two programs exchange with the disk, built from their
// documented layout: the list builder's 129-byte scan records and 66-byte
// list records, and the text-line layout of a list file.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "runsupport/text_bytes.h"

namespace kestav::testing {

inline constexpr std::size_t ScanRecordSize = 129;
inline constexpr std::size_t ListRecordSize = 66;
inline constexpr std::size_t EntryTextSize = 63;

using runsupport::text::CarriageReturn;
using runsupport::text::EndOfFile;
using runsupport::text::LineFeed;

using ScanRecord = std::array<std::uint8_t, ScanRecordSize>;
using ListRecord = std::array<std::uint8_t, ListRecordSize>;
using EntryRecord = std::array<std::uint8_t, EntryTextSize>;

// `bytes` from the record's first byte, NUL after them.
ScanRecord scanRecord(std::string_view bytes);
ListRecord listRecord(std::string_view bytes);

// The records one after the other, as the scan file holds them.
Bytes scanFile(std::span<const ScanRecord> records);

// A list file of text lines: R1, CR, LF, R2, CR, LF, ..., RN, CR, 0x1A.
Bytes textLines(const std::vector<Bytes>& records);

// The list builder's pair for a matching path: the path record and the
// name record, both NUL-filled.
void appendPair(std::vector<Bytes>& records, std::string_view path, std::string_view name);

}  // namespace kestav::testing

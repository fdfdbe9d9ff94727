/*
 * Builds record and file images in memory for the tests. Text is first laid into a fixed-size,
 * NUL-filled array, and the arrays are then joined without separators or, as text lines, with
 * them.
 */
#include "record_layout.h"

#include <algorithm>
#include <stdexcept>

namespace kestav::testing {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> filled(std::string_view bytes) {
    // Text of exactly N bytes is accepted and leaves no NUL at the end; longer text throws instead
    // of being cut.
    if (bytes.size() > N) throw std::invalid_argument("record text longer than the record");
    std::array<std::uint8_t, N> record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
}

}  // namespace

ScanRecord scanRecord(std::string_view bytes) { return filled<ScanRecordSize>(bytes); }
ListRecord listRecord(std::string_view bytes) { return filled<ListRecordSize>(bytes); }

Bytes scanFile(std::span<const ScanRecord> records) {
    Bytes file;
    file.reserve(records.size() * ScanRecordSize);
    for (const ScanRecord& record : records) file.insert(file.end(), record.begin(), record.end());
    return file;
}

Bytes textLines(const std::vector<Bytes>& records) {
    Bytes file;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The line feed stands between records only: A and B give A CR LF B CR 0x1A, and no
        // records give 0x1A alone.
        if (i > 0) file.push_back(LineFeed);
        file.insert(file.end(), records[i].begin(), records[i].end());
        file.push_back(CarriageReturn);
    }
    file.push_back(EndOfFile);
    return file;
}

void appendPair(std::vector<Bytes>& records, std::string_view path, std::string_view name) {
    records.push_back(bytesOf(listRecord(path)));
    records.push_back(bytesOf(listRecord(name)));
}

}  // namespace kestav::testing

/*
 * Builds the expected file from a tail: its text is cut out, encrypted, trimmed and made one text
 * line.
 */
#include "entry_oracle.h"

#include "entrywrite/encrypt.h"

namespace kestav::testing {

EntryRecord entryTextOf(std::string_view tail) {
    EntryRecord text{};
    constexpr std::size_t FirstTextByte = 4;  // tail byte 5
    for (std::size_t i = 0; i < text.size() && FirstTextByte + i < tail.size(); ++i) {
        text[i] = static_cast<std::uint8_t>(tail[FirstTextByte + i]);
    }
    return text;
}

Bytes expectedEntryFile(std::string_view tail) {
    EntryRecord record = entryTextOf(tail);
    entrywrite::ENCRYPT(record.data());
    // Trimming follows encryption, so it judges encrypted bytes: an ending 41 20 05 becomes 41 00
    // 00.
    for (std::size_t i = record.size(); i > 0 && record[i - 1] <= 0x20; --i) record[i - 1] = 0;
    return textLines({bytesOf(record)});
}

}  // namespace kestav::testing

#pragma once
// KESTAV0 run on the fake host, with what a caller of the program could
// see, and the record it must write for a text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes.h"
#include "entrywrite/encrypt.h"
#include "program_on_fake.h"
#include "programs.h"
#include "scramble_table.h"

namespace entrywrite::testing {

using kestav::testing::Bytes;
using kestav::testing::bytesOf;
using kestav::testing::ByteTable;
using kestav::testing::FakeDosHost;
using kestav::testing::ListFileABC;

class EntryWriterRun : public kestav::testing::ProgramOnFake<kestav::testing::EntryWriter> {
protected:
    const ByteTable& table = kestav::testing::scrambleTable();

    // The record the entry writer must write for a text whose bytes are
    // `kept` once its trailing blanks and controls are gone: the scrambled
    // bytes of `kept`, then NUL up to 63.
    Bytes recordOf(const std::string& kept) const {
        Bytes record(EntryTextLength, 0);
        for (std::size_t i = 0; i < std::min(kept.size(), EntryTextLength); ++i) {
            record[i] = table[static_cast<std::uint8_t>(kept[i])];
        }
        return record;
    }

    // A list file of kind u holding one record: its 63 bytes, CR, 0x1A.
    static Bytes listFileOf(Bytes record) {
        record.insert(record.end(), {0x0D, 0x1A});
        return record;
    }
};

}  // namespace entrywrite::testing

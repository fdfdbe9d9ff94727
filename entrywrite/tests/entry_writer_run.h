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

namespace kestav::testing {

class EntryWriterRun : public ProgramOnFake<EntryWriter> {
protected:
    const ByteTable& table = scrambleTable();

    // The record the entry writer must write for a text whose bytes are
    // `kept` once its trailing blanks and controls are gone: the scrambled
    // bytes of `kept`, then NUL up to 63.
    Bytes recordOf(const std::string& kept) const {
        Bytes record(entrywrite::EntryTextLength, 0);
        for (std::size_t i = 0; i < std::min(kept.size(), entrywrite::EntryTextLength); ++i) {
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

}  // namespace kestav::testing

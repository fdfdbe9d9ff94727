#pragma once
// KESTAV0 run on the fake host, with what a caller of the program could
// see, and the record it must write for a text.

#include <string>

#include "bytes.h"
#include "list_file_oracle.h"
#include "program_on_fake.h"
#include "programs.h"
#include "scramble_oracle.h"

namespace kestav::testing {

class EntryWriterRun : public ProgramOnFake<EntryWriter> {
protected:
    const ByteTable& table = scrambleTable();

    // The record the entry writer must write for a text whose bytes are
    // `kept` once its trailing blanks and controls are gone.
    static Bytes recordOf(const std::string& kept) { return entryRecord(" ABC" + kept); }

    // A list file of kind u holding `record`.
    static Bytes entryFileOf(const Bytes& record) { return listFileBytes('u', {record}); }
};

}  // namespace kestav::testing

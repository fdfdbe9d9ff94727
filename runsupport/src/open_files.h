#pragma once
// The list of open record files, most recently opened first, that EndRun
// walks to close what a program left open.

#include <cstddef>

#include "runsupport/record_file.h"

namespace runsupport {

struct OpenFileList {
    // The list lives in the run support's own bookkeeping, a block of this
    // many bytes that StartRun obtains from the host and EndRun gives back.
    static std::size_t bookkeepingSize();
    // StartRun: the list, empty, in `block`; nullptr: no list yet.
    static void attach(void* block);
    // EndRun: the block, to be given back; nullptr when there is none.
    static void* detach();

    static void enter(RecordFile& file);
    static void leave(RecordFile& file);
    static RecordFile* first();
};

}  // namespace runsupport

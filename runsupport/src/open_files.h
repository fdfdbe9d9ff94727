#pragma once
// The list of open record files, most recently opened first, that EndRun
// walks to close what a program left open.

#include "runsupport/record_file.h"

namespace runsupport {

struct OpenFileList {
    static void enter(RecordFile& file);
    static void leave(RecordFile& file);
    static RecordFile* first();
};

}  // namespace runsupport

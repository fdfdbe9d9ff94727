// The list of open record files that EndRun closes.

#include <cstddef>
#include <new>

#include "runsupport/record_file.h"

namespace runsupport {
namespace {

// The list's head, in the block StartRun obtained from the host.
struct OpenFileList {
    RecordFile* first = nullptr;
};

OpenFileList* list = nullptr;

}  // namespace

std::size_t openFileListSize() { return sizeof(OpenFileList); }

void keepOpenFileList(void* block) {
    list = block == nullptr ? nullptr : new (block) OpenFileList{};
}

void* closeOpenFiles() {
    OpenFileList* const block = list;
    if (block == nullptr) return nullptr;
    // Each close takes its file off the list.
    while (RecordFile* file = block->first) file->close(CloseOption::CloseWithLock);
    block->~OpenFileList();
    list = nullptr;
    return block;
}

void RecordFile::enterOpenFiles() {
    if (list == nullptr) return;
    nextOpen_ = list->first;
    list->first = this;
}

void RecordFile::leaveOpenFiles() {
    if (list == nullptr) return;
    for (RecordFile** link = &list->first; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == this) {
            *link = nextOpen_;
            nextOpen_ = nullptr;
            return;
        }
    }
}

}  // namespace runsupport

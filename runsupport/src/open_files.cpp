#include "open_files.h"

#include <new>

namespace runsupport {
namespace {

// The run support's bookkeeping, obtained from the host by StartRun.
struct RunControl {
    RecordFile* openFiles = nullptr;
};

RunControl* control = nullptr;

}  // namespace

std::size_t OpenFileList::bookkeepingSize() { return sizeof(RunControl); }

void OpenFileList::attach(void* block) {
    control = block == nullptr ? nullptr : new (block) RunControl{};
}

void* OpenFileList::detach() {
    RunControl* const block = control;
    if (block != nullptr) block->~RunControl();
    control = nullptr;
    return block;
}

void OpenFileList::enter(RecordFile& file) {
    if (control == nullptr) return;
    file.nextOpen_ = control->openFiles;
    control->openFiles = &file;
}

void OpenFileList::leave(RecordFile& file) {
    if (control == nullptr) return;
    for (RecordFile** link = &control->openFiles; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == &file) {
            *link = file.nextOpen_;
            file.nextOpen_ = nullptr;
            return;
        }
    }
}

RecordFile* OpenFileList::first() { return control == nullptr ? nullptr : control->openFiles; }

}  // namespace runsupport

#include "programs.h"

#include "entry_writer.h"
#include "list_builder.h"
#include "list_show.h"

namespace kestav::testing {

const Program ListBuilder{ListBuilderName, &listbuild::BuildList};
const Program EntryWriter{EntryWriterName, &entrywrite::WriteEntry};
const Program ListShow{ListShowName, &listshow::ShowList};

const std::filesystem::path& listBuilderProgram() {
    static const std::filesystem::path program{KESTAV1_PROGRAM};
    return program;
}

const std::filesystem::path& entryWriterProgram() {
    static const std::filesystem::path program{KESTAV0_PROGRAM};
    return program;
}

const std::filesystem::path& listShowProgram() {
    static const std::filesystem::path program{KESTAVSHOW_PROGRAM};
    return program;
}

}  // namespace kestav::testing

/*
 * Turns the program paths that the build passes as macros into path objects, each made on its
 * function's first call and kept afterwards.
 */
#include "programs.h"

namespace kestav::testing {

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

/*
 * Moves the process into a temporary directory for the life of the object, so relative names given
 * to putText and textOf resolve there meanwhile.
 */
#include "scratch_directory.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kestav::testing {

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.path());
}

ScratchDirectory::~ScratchDirectory() {
    // An error_code keeps a failed return from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void putText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestav::testing

// The test platform on a POSIX system: a directory made by mkdtemp, and
// runs through the one child-process runner, with the tail split into
// arguments.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "child_process.h"
#include "platform.h"

namespace kestav::testing {
namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// "ABC" for " ABC", "A", "", "B" for " A  B": the inverse of joining the
// words with single blanks behind a leading blank.
std::vector<std::string> wordsOfTail(std::string_view tail) {
    std::vector<std::string> words;
    if (tail.empty()) return words;
    if (tail.front() != ' ') throw std::invalid_argument("a command tail begins with a blank");
    if (tail.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a NUL byte cannot be passed in an argument");
    }
    tail.remove_prefix(1);
    for (;;) {
        const std::size_t blank = tail.find(' ');
        words.emplace_back(tail.substr(0, blank));
        if (blank == std::string_view::npos) return words;
        tail.remove_prefix(blank + 1);
    }
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestav-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult runBuiltProgram(const std::filesystem::path& program,
                          const std::filesystem::path& workingDirectory, std::string_view tail) {
    ChildOptions options;
    options.program = program;
    options.arguments = wordsOfTail(tail);
    options.workingDirectory = workingDirectory;
    Child child(options);
    return child.finish();
}

void makeReadOnly(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) fail("stat " + file.string());
    const mode_t withoutWrite =
        st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (::chmod(file.c_str(), withoutWrite) != 0) fail("chmod " + file.string());
}

void linkToNullDevice(const std::filesystem::path& link) {
    if (::symlink("/dev/null", link.c_str()) != 0) fail("symlink " + link.string());
}

}  // namespace kestav::testing

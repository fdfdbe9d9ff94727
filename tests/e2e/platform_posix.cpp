// The test platform on a POSIX system: fork and exec with the tail split
// into arguments, output captured in unnamed temporary files.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform.h"

// Runs a program as a child process and hands back its exit status and both output streams.
// runProgram prepares everything that needs memory before the fork; the child then only redirects
// its streams, changes directory and starts the program. A pipe tells the parent whether that
// start succeeded, and the captured files are read after the child has ended. Failed system calls
// are thrown as std::system_error, except in the destructors.
extern char** environ;

namespace e2e {
namespace {

// The default argument reads errno at the call. A caller that makes other system calls first has
// to save the value and pass it, as runProgram does after a failed fork.
[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// An unnamed file that collects one output stream of the child.
class CaptureFile {
public:
    // A failed tmpfile throws here, so the destructor never gets a null pointer; closing the file
    // also deletes it.
    CaptureFile() : file_(std::tmpfile()) {
        if (file_ == nullptr) fail("tmpfile");
    }
    ~CaptureFile() { std::fclose(file_); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int descriptor() const { return ::fileno(file_); }

    std::string contents() const {
        std::string text;
        char chunk[4096];
        off_t at = 0;
        for (;;) {
            // The child writes through a duplicate of this descriptor and so moves the shared file
            // position. pread with its own offset starts at 0 regardless and leaves that position
            // alone.
            const ssize_t n = ::pread(descriptor(), chunk, sizeof chunk, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("pread");
            if (n == 0) return text;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    std::FILE* file_;
};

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
    // A blank at the end gives a last empty word: " ABC " becomes "ABC" and "". A tail of one
    // blank gives a single empty word, unlike the empty tail, which gives none.
    for (;;) {
        const std::size_t blank = tail.find(' ');
        words.emplace_back(tail.substr(0, blank));
        if (blank == std::string_view::npos) return words;
        tail.remove_prefix(blank + 1);
    }
}

// In the child, between fork and exec: only async-signal-safe calls. A
// failure is sent to the parent as its errno through `report`.
[[noreturn]] void becomeProgram(const char* directory, const char* file, char* const* argv,
                                int out, int err, int report) {
    const int input = ::open("/dev/null", O_RDONLY);
    // The first step that fails ends the chain, so errno still belongs to it. As chdir comes
    // before execve, a relative program path would be looked up in the new directory.
    if (input >= 0 && ::chdir(directory) == 0 && ::dup2(input, STDIN_FILENO) >= 0 &&
        ::dup2(out, STDOUT_FILENO) >= 0 && ::dup2(err, STDERR_FILENO) >= 0) {
        ::execve(file, argv, environ);
    }
    // Reached only on failure, since a successful execve does not return. errno is saved before
    // write can change it.
    const int error = errno;
    [[maybe_unused]] const ssize_t sent = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestav-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // The overload with an error code keeps the destructor from throwing on a failed removal.
    // Symbolic links are removed themselves, not what they point to.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult runProgram(const std::filesystem::path& program,
                     const std::filesystem::path& workingDirectory, std::string_view tail) {
    const std::string file = program.string();
    const std::string directory = workingDirectory.string();
    std::vector<std::string> words = wordsOfTail(tail);
    // Built before the fork because the child may not allocate memory. The pointers lead into
    // `file` and `words`, which must stay unchanged until the program has started.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.c_str()));
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    CaptureFile out;
    CaptureFile err;
    int report[2];
    // With O_CLOEXEC a successful execve closes the child's writing end, and the parent reads end
    // of file instead of an error number.
    if (::pipe2(report, O_CLOEXEC) != 0) fail("pipe2");

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        fail("fork", error);
    }
    if (child == 0) {
        becomeProgram(directory.c_str(), file.c_str(), argv.data(), out.descriptor(),
                      err.descriptor(), report[1]);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t got;
    // Waits until the child has either started the program or reported an error. The parent's own
    // writing end has to be closed by now, or end of file would never come.
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    int status = 0;
    // The child is waited for even when it reported an error, so that no ended process is left
    // behind when the exception is thrown.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    if (got == static_cast<ssize_t>(sizeof childError)) {
        fail("starting " + file + " in " + directory, childError);
    }

    RunResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standardOutput = out.contents();
    result.standardError = err.contents();
    return result;
}

void makeReadOnly(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) fail("stat " + file.string());
    // 07777 drops the file type bits that st_mode also holds; then the three write bits go, so
    // 0644 becomes 0444.
    const mode_t withoutWrite = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    if (::chmod(file.c_str(), withoutWrite) != 0) fail("chmod " + file.string());
}

void linkToNullDevice(const std::filesystem::path& link) {
    if (::symlink("/dev/null", link.c_str()) != 0) fail("symlink " + link.string());
}

}  // namespace e2e

// The POSIX host's side of the process: standard output and error, the
// signals a run holds back, memory, the end of the run, code offsets, and
// the host a program gets at its start.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "posix_calls.h"
#include "posix_command_tail.h"
#include "posix_host.h"
#include "runsupport/system_host.h"

// The first byte of the program image: a name the linker defines, not one
// of the program's own.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace runsupport {
namespace posix {
namespace {

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = retryOnSignal([&] { return ::write(fd, bytes, count); });
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// A write past the file-size limit, or to a pipe nobody reads, fails with
// an error that the record layer reports, instead of a signal: both
// signals are held back for the whole run.
void prepareProcess() {
    sigset_t reported;
    sigemptyset(&reported);
    sigaddset(&reported, SIGXFSZ);
    sigaddset(&reported, SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &reported, nullptr);
}

}  // namespace

void* PosixHost::allocate(std::size_t bytes) { return std::malloc(bytes); }
void PosixHost::release(void* block) { std::free(block); }

bool PosixHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
    return writeAll(STDOUT_FILENO, bytes, count);
}

void PosixHost::writeStandardError(const std::uint8_t* bytes, std::size_t count) {
    writeAll(STDERR_FILENO, bytes, count);
}

void PosixHost::exit(std::uint8_t status) { std::exit(status); }

// SIGPIPE, held back since the start, is let through with its default
// action: a write to a pipe with no reader ends the process by the signal.
void PosixHost::endRunWhenOutputReaderGoes() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
}

std::uint32_t PosixHost::codeOffset(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__executable_start));
}

}  // namespace posix

DosHost& systemHost(int argc, char** argv) {
    posix::prepareProcess();
    static posix::PosixHost host(posix::commandTailOf(argc, argv));
    host.keepArguments(argc, argv);
    return host;
}

}  // namespace runsupport

// The DOS services on a POSIX system.
//
// Sharing modes become advisory flock() locks on regular files: deny-write
// takes a shared lock, deny-all an exclusive one, and a lock held elsewhere
// is a sharing violation. A file without any write permission bit is a DOS
// read-only file, for every user, root included.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "posix_paths.h"
#include "runsupport/system_host.h"

extern "C" char __executable_start;  // first byte of the program image, from the linker

namespace runsupport {
namespace {

using posix::dosErrorFromErrno;
using posix::HostPath;
using posix::resolveDosPath;

constexpr int WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::size_t TailLimit = 127;
constexpr std::size_t HandleLimit = 20;  // as many as a DOS program may hold

// An open file. Streams (pipes, terminals, devices) cannot be positioned:
// they keep the bytes of their last read so that a look at the first bytes
// of a pipe can be followed by a read from its start.
struct OpenHandle {
    int fd = -1;
    bool stream = false;
    std::uint32_t position = 0;      // where the next transfer starts
    std::uint32_t streamOffset = 0;  // bytes taken from the stream so far
    std::vector<std::uint8_t> lastRead;
};

class PosixHost final : public DosHost {
public:
    PosixHost(int argc, char** argv) {
        // A write past the file-size limit, or to a pipe nobody reads, fails
        // with an error that the record layer reports, instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        std::signal(SIGPIPE, SIG_IGN);
        // A program started with standard input, output or error closed
        // would get that number for its first file, and the fatal report
        // would land in a list file.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
        }
        for (int i = 1; i < argc && tailLength_ < TailLimit; ++i) {
            append(' ');
            for (const char* p = argv[i]; *p != '\0' && tailLength_ < TailLimit; ++p) append(*p);
        }
    }

    std::uint8_t currentDrive() override { return 'C'; }

    DosResult open(const char* path, std::uint8_t access) override {
        HostPath target;
        if (const DosError e = resolveDosPath(path, target)) return fail(e);
        if (!target.exists) return fail(dos_error::FileNotFound);
        int flags = O_CLOEXEC | O_NOCTTY;
        switch (access & dos_access::AccessMask) {
        case dos_access::Read: flags |= O_RDONLY; break;
        case dos_access::Write: flags |= O_WRONLY; break;
        case dos_access::ReadWrite: flags |= O_RDWR; break;
        default: return fail(12);  // invalid access code
        }
        // A look at a file that denies nobody must not wait: opening a named
        // pipe for reading would otherwise block until some process writes.
        const bool look = (access & dos_access::SharingMask) == dos_access::DenyNone &&
                          (access & dos_access::AccessMask) == dos_access::Read;
        const int fd = ::open(target.path.c_str(), flags | (look ? O_NONBLOCK : 0));
        if (fd < 0) return failErrno();
        if (look) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const bool writing = (access & dos_access::AccessMask) != dos_access::Read;
        return adopt(fd, writing, lockFor(access));
    }

    DosResult createNew(const char* path) override {
        HostPath target;
        if (const DosError e = resolveDosPath(path, target)) return fail(e);
        if (target.exists) return fail(dos_error::FileExists);
        const int fd = ::open(target.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return failErrno();
        // A new file has the normal attribute, whatever bits the umask left it.
        return adopt(fd, false, LOCK_EX);
    }

    DosResult create(const char* path) override {
        HostPath target;
        if (const DosError e = resolveDosPath(path, target)) return fail(e);
        const int fd = ::open(target.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) return failErrno();
        // The lock comes first, so a file that another run is writing is
        // never emptied under it. Only a file that was there already can be
        // a read-only one.
        const DosResult adopted = adopt(fd, target.exists, LOCK_EX);
        if (adopted.failed() || find(adopted.value)->stream) return adopted;
        if (::ftruncate(fd, 0) != 0) {
            const int error = errno;
            close(adopted.value);
            return fail(dosErrorFromErrno(error));
        }
        return adopted;
    }

    DosResult read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        return h->stream ? readStream(*h, buffer, count) : readFile(*h, buffer, count);
    }

    DosResult write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        std::uint16_t done = 0;
        while (done < count) {
            const ssize_t n = h->stream ? ::write(h->fd, buffer + done, count - done)
                                        : ::pwrite(h->fd, buffer + done, count - done,
                                                   static_cast<off_t>(h->position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == ENOSPC || errno == EFBIG)) break;  // full: fewer bytes taken
            if (n < 0) return failErrno();
            if (n == 0) break;
            done = static_cast<std::uint16_t>(done + n);
        }
        h->position += done;
        return DosResult::ok(done);
    }

    DosResult seek(DosHandle handle, std::uint32_t offset) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        h->position = offset;
        return DosResult::ok(static_cast<std::uint16_t>(offset & 0xFFFF));
    }

    DosResult close(DosHandle handle) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        const int fd = h->fd;
        *h = OpenHandle{};
        if (::close(fd) != 0 && errno != EINTR) return failErrno();
        return DosResult::ok();
    }

    DosResult deviceInfo(DosHandle handle) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        struct stat st {};
        if (::fstat(h->fd, &st) != 0) return failErrno();
        constexpr std::uint16_t DriveC = 2;
        return DosResult::ok(S_ISCHR(st.st_mode) ? DeviceWordIsDevice : DriveC);
    }

    DosResult fileDateTime(DosHandle handle, DosStamp& stamp) override {
        OpenHandle* h = find(handle);
        if (h == nullptr) return fail(dos_error::InvalidHandle);
        struct stat st {};
        if (::fstat(h->fd, &st) != 0) return failErrno();
        std::tm t{};
        const std::time_t when = st.st_mtime;
        if (::gmtime_r(&when, &t) == nullptr || t.tm_year < 80) return DosResult::ok();
        stamp.date = static_cast<std::uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
        stamp.time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
        return DosResult::ok(stamp.time);
    }

    DosError extendedError() override { return lastError_; }

    void* allocate(std::size_t bytes) override { return std::malloc(bytes); }
    void release(void* block) override { std::free(block); }

    std::span<const std::uint8_t> commandTail() override { return {tail_.data(), tailLength_}; }

    void writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override {
        writeAll(STDOUT_FILENO, bytes, count);
    }

    void writeStandardError(const std::uint8_t* bytes, std::size_t count) override {
        writeAll(STDERR_FILENO, bytes, count);
    }

    [[noreturn]] void exit(std::uint8_t status) override { std::exit(status); }

    std::uint32_t codeOffset(const void* address) override {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                          reinterpret_cast<std::uintptr_t>(&__executable_start));
    }

    std::size_t hostFileName(const char* path, char* out, std::size_t capacity) override {
        if (capacity == 0) return 0;
        HostPath target;
        const std::string name =
            resolveDosPath(path, target) == dos_error::None ? target.path : posix::spellDosPath(path);
        const std::size_t n = std::min(name.size(), capacity - 1);
        std::memcpy(out, name.data(), n);
        out[n] = '\0';
        return n;
    }

private:
    static void writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t n = ::write(fd, bytes, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    void append(char c) { tail_[tailLength_++] = static_cast<std::uint8_t>(c); }

    DosResult fail(DosError error) {
        lastError_ = error;
        return DosResult::fail(error);
    }
    DosResult failErrno() { return fail(dosErrorFromErrno(errno)); }

    static int lockFor(std::uint8_t access) {
        switch (access & dos_access::SharingMask) {
        case dos_access::DenyAll: return LOCK_EX;
        case dos_access::DenyWrite:
        case dos_access::DenyRead: return LOCK_SH;
        default: return 0;
        }
    }

    // Checks what DOS would refuse, takes the lock and hands out a handle.
    DosResult adopt(int fd, bool writing, int lock) {
        struct stat st {};
        DosError refusal = dos_error::None;
        if (::fstat(fd, &st) != 0) {
            refusal = dosErrorFromErrno(errno);
        } else if (S_ISDIR(st.st_mode)) {
            refusal = dos_error::AccessDenied;
        } else if (S_ISREG(st.st_mode) && writing && (st.st_mode & WriteBits) == 0) {
            refusal = dos_error::AccessDenied;  // the read-only attribute
        } else if (S_ISREG(st.st_mode) && lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
            refusal = errno == EWOULDBLOCK ? dos_error::SharingViolation : dosErrorFromErrno(errno);
        }
        const auto slot = std::find_if(handles_.begin(), handles_.end(),
                                       [](const OpenHandle& h) { return h.fd < 0; });
        if (refusal == dos_error::None && slot == handles_.end()) refusal = dos_error::TooManyOpenFiles;
        if (refusal != dos_error::None) {
            ::close(fd);
            return fail(refusal);
        }
        slot->fd = fd;
        slot->stream = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
        // Handles 0 to 4 belong to the standard devices under DOS.
        return DosResult::ok(static_cast<std::uint16_t>(slot - handles_.begin() + 5));
    }

    OpenHandle* find(DosHandle handle) {
        if (handle < 5 || handle - 5u >= handles_.size()) return nullptr;
        OpenHandle& h = handles_[handle - 5u];
        return h.fd < 0 ? nullptr : &h;
    }

    DosResult readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
        std::uint16_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(h.fd, buffer + done, count - done,
                                      static_cast<off_t>(h.position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failErrno();
            if (n == 0) break;
            done = static_cast<std::uint16_t>(done + n);
        }
        h.position += done;
        return DosResult::ok(done);
    }

    // Reads until the buffer is full or the data ends: a pipe hands over
    // what it has, which is not yet the end of the file.
    DosResult readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
        std::uint16_t done = 0;
        const std::uint32_t keptFrom = h.streamOffset - static_cast<std::uint32_t>(h.lastRead.size());
        if (h.position < h.streamOffset) {
            if (h.position < keptFrom) return fail(25);  // seek error: the bytes are gone
            const std::size_t from = h.position - keptFrom;
            const std::size_t n = std::min<std::size_t>(count, h.lastRead.size() - from);
            std::memcpy(buffer, h.lastRead.data() + from, n);
            done = static_cast<std::uint16_t>(n);
        }
        while (done < count) {
            const ssize_t n = ::read(h.fd, buffer + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failErrno();
            if (n == 0) break;
            done = static_cast<std::uint16_t>(done + n);
            h.streamOffset += static_cast<std::uint32_t>(n);
        }
        h.lastRead.assign(buffer, buffer + done);
        h.streamOffset = std::max(h.streamOffset, h.position + done);
        h.position += done;
        return DosResult::ok(done);
    }

    std::array<std::uint8_t, TailLimit> tail_{};
    std::size_t tailLength_ = 0;
    std::array<OpenHandle, HandleLimit> handles_{};
    DosError lastError_ = dos_error::None;
};

}  // namespace

DosHost& systemHost(int argc, char** argv) {
    static PosixHost host(argc, argv);
    return host;
}

}  // namespace runsupport

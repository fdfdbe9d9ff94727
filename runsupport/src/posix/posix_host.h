#pragma once
// The DOS services on a POSIX system.
//
// Sharing modes become advisory locks of the open file description on
// regular files (see linux_calls::lockWholeFile): deny-write takes a read
// lock, deny-all a write lock, which only a descriptor open for writing
// can take, and a lock held elsewhere is a sharing violation. A file without any write permission
// bit is a DOS read-only file, for every user, root included. Pipes, sockets and terminals are
// character devices, as DOS had them: they answer the device test, are opened for writing only, and
// a pipe without a reader cannot be opened for writing.
//
// An open for reading that denies others writing is an input open; every
// other open and both creates are on the output side. Both sides hold
// every path to one rule (see posix_paths.h).
//
// The record layer's look, hold and create of one path are one open (see
// KeptLook).

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "../host_core/host_shell.h"
#include "../host_core/open_access.h"
#include "../host_core/stream_replay.h"
#include "posix_kept_look.h"
#include "posix_paths.h"
#include "posix_stand_ins.h"
#include "runsupport/dos_host.h"

namespace runsupport::posix {

// The system calls of the host that a test may replace, to make one fail as
// a disk would.
struct SystemCalls {
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset) = ::pread;
};

// An open file. Streams (pipes, sockets, terminals and other character
// devices) cannot be positioned: they replay their last read (see
// StreamReplay).
struct PosixOpenFile : host_core::OpenFile {
    int fd = -1;
    bool fdReads = true;       // false for a stream opened for writing only
    bool written = false;      // its last-write time is no longer the one seen at open
    bool readAhead = false;    // a regular file opened for input
    bool fdWrites = false;     // the descriptor is open for writing
    bool writeLocked = false;  // its description holds the write lock
    struct timespec modified {};
    host_core::StreamReplay replay;
    // Of a look or a hold: handed on when it is closed (see KeptLook).
    std::optional<KeptLook::Looked> keptOnClose;
};

class PosixHost final : public host_core::HostShell<PosixHost, PosixOpenFile> {
public:
    // What one system call reads of a regular input file: the DOS reads,
    // a buffer of the record layer each, are served from it.
    static constexpr std::size_t ReadAheadSize = std::size_t{128} * 1024;

    // The tail is taken as it is, cut at 127 bytes.
    explicit PosixHost(std::span<const std::uint8_t> tail, SystemCalls calls = {});
    ~PosixHost() override;
    PosixHost(const PosixHost&) = delete;
    PosixHost& operator=(const PosixHost&) = delete;

    // Keeps the argument when `argv` holds exactly one, as a host path it
    // may be (takeHostPathArgument).
    void keepArguments(int argc, char** argv) {
        if (argc == 2) keepSoleArgument(argv[1]);
    }

    std::uint8_t currentDrive() override { return 'C'; }
    DosResult open(const char* path, std::uint8_t access) override;
    DosResult createNew(const char* path) override;
    DosResult create(const char* path) override;
    DosResult write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) override;
    DosResult close(DosHandle handle) override;
    DosResult fileDateTime(DosHandle handle, DosStamp& stamp) override;
    void* allocate(std::size_t bytes) override;
    void release(void* block) override;
    bool writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
    void writeStandardError(const std::uint8_t* bytes, std::size_t count) override;
    [[noreturn]] void exit(std::uint8_t status) override;
    std::uint32_t codeOffset(const void* address) override;
    std::size_t hostFileName(const char* path, char* out, std::size_t capacity) override;
    DosResult changeDirectory(const char* path) override;
    void endRunWhenOutputReaderGoes() override;
    std::string_view consoleLineEnd() override { return "\n"; }

private:
    friend host_core::HostShell<PosixHost, PosixOpenFile>;
    using OpenHandle = PosixOpenFile;

    DosResult failErrno(int error);
    // A failure of a walk or a settle: a refusal by the trust rule as
    // dosErrorOfRefusal gives it for `side`, anything else by its errno.
    DosResult failWalk(int error, Side side);
    DosResult openPath(const char* dosPath, host_core::OpenAccess access, bool create);
    DosResult openOnSide(const char* dosPath, const HostPath& path, host_core::OpenAccess access,
                         Side side, bool create);
    // What the verification of an open found.
    // Refused: a stand-in for a closed standard handle; Untrusted: the file
    // opened may not be used by the trust rule.
    enum class Verdict : std::uint8_t { Same, Swapped, Refused, Untrusted, Failed };
    int openSettled(const FinalEntry& entry, host_core::OpenAccess access, Side side, int& flags);
    Verdict verifyOpened(int fd, const FinalEntry& entry, Side side, struct stat& st) const;
    DosResult openCreated(const FinalEntry& entry, host_core::OpenAccess access);
    DosResult reuseKept(KeptLook::Handed kept, host_core::OpenAccess access, bool create);
    DosResult truncateOpened(DosResult opened);
    DosResult adopt(int fd, const struct stat& st, host_core::OpenAccess access, bool checkReadOnly,
                    bool fdWrites, bool writeLocked = false);
    DosResult readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);
    DosResult readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);

    PathResolver paths_;
    SystemCalls calls_;
    // The bytes read ahead, for one input file at a time: `length` bytes of
    // `owner` from position `start`.
    struct ReadAhead {
        const OpenHandle* owner = nullptr;
        std::uint64_t start = 0;
        std::size_t length = 0;
    } ahead_;
    // Page-aligned, as the system copies file pages into it several times
    // faster than into a buffer that is not; not cleared, as only bytes
    // read are used.
    alignas(4096) std::array<std::uint8_t, ReadAheadSize> aheadBytes_;
    KeptLook kept_;
    StandIns standIns_;
};

}  // namespace runsupport::posix

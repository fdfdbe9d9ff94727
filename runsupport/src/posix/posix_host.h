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
// The record layer replaces a file in three calls on one path: a look at
// its first bytes, a deny-all open, and the create that empties it. The
// host makes them one open: the look's descriptor, open for reading and
// writing where it may be, is kept when the look is closed and serves the
// deny-all open and the create, which fails when the file changed after
// the look.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "../host_core/handle_table.h"
#include "../host_core/open_access.h"
#include "../host_core/stream_replay.h"
#include "posix_paths.h"
#include "runsupport/dos_host.h"

namespace runsupport::posix {

// The system calls of the host that a test may replace, to make one fail as
// a disk would.
struct SystemCalls {
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset) = ::pread;
};

class PosixHost final : public DosHost {
public:
    // What one system call reads of a regular input file: the DOS reads,
    // a buffer of the record layer each, are served from it.
    static constexpr std::size_t ReadAheadSize = std::size_t{128} * 1024;

    // The tail is taken as it is, cut at 127 bytes.
    explicit PosixHost(std::span<const std::uint8_t> tail, SystemCalls calls = {});
    ~PosixHost() override;
    PosixHost(const PosixHost&) = delete;
    PosixHost& operator=(const PosixHost&) = delete;

    std::uint8_t currentDrive() override { return 'C'; }
    DosResult open(const char* path, std::uint8_t access) override;
    DosResult createNew(const char* path) override;
    DosResult create(const char* path) override;
    DosResult read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) override;
    DosResult write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) override;
    DosResult seek(DosHandle handle, std::uint32_t offset) override;
    DosResult close(DosHandle handle) override;
    DosResult deviceInfo(DosHandle handle) override;
    DosResult fileDateTime(DosHandle handle, DosStamp& stamp) override;
    DosError extendedError() override { return lastError_; }
    void* allocate(std::size_t bytes) override;
    void release(void* block) override;
    std::span<const std::uint8_t> commandTail() override { return {tail_.data(), tailLength_}; }
    bool writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
    void writeStandardError(const std::uint8_t* bytes, std::size_t count) override;
    [[noreturn]] void exit(std::uint8_t status) override;
    std::uint32_t codeOffset(const void* address) override;
    std::size_t hostFileName(const char* path, char* out, std::size_t capacity) override;
    DosResult changeDirectory(const char* path) override;
    void endRunWhenOutputReaderGoes() override;

private:
    // An open file. Streams (pipes, sockets, terminals and other character
    // devices) cannot be positioned: they replay their last read (see
    // StreamReplay).
    struct OpenHandle {
        int fd = -1;
        host_core::OpenAccess access;  // what the DOS open asked for
        bool stream = false;
        bool device = false;       // what the device test answers
        bool fdReads = true;       // false for a stream opened for writing only
        bool written = false;      // its last-write time is no longer the one seen at open
        bool readAhead = false;    // a regular file opened for input
        bool kept = false;         // an output open whose descriptor serves the next one
        bool fdWrites = false;     // the descriptor is open for writing
        bool writeLocked = false;  // its description holds the write lock
        struct timespec modified {};
        std::uint64_t position = 0;  // where the next transfer starts
        host_core::StreamReplay replay;
        std::string dosPath;    // of a kept open
        struct stat looked {};  // of a kept open: the file as the look saw it
    };
    // The descriptor of a kept open once the program has closed it.
    struct KeptOpen {
        std::string dosPath;
        int fd = -1;
        bool fdWrites = false;
        bool writeLocked = false;
        struct stat looked {};
    };
    // A pipe of the host's own that stands in for a standard handle that
    // was closed when the run started.
    struct StandIn {
        bool held = false;
        dev_t device = 0;
        ino_t inode = 0;
    };

    DosResult fail(DosError error);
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
    std::optional<DosResult> reuseKept(host_core::OpenAccess access, bool create);
    DosResult truncateOpened(DosResult opened);
    DosResult adopt(int fd, const struct stat& st, host_core::OpenAccess access, bool checkReadOnly,
                    bool fdWrites, bool writeLocked = false);
    void keep(DosResult opened, const char* dosPath, const struct stat& looked);
    void dropKept();
    void holdClosedStandardHandles();
    [[nodiscard]] bool isStandIn(const struct stat& st) const;
    DosResult readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);
    DosResult readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);

    std::array<std::uint8_t, CommandTailLimit> tail_{};
    std::size_t tailLength_ = 0;
    host_core::HandleTable<OpenHandle> handles_;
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
    KeptOpen kept_;
    std::array<StandIn, 2> standIns_{};  // for standard input; for output and error
    DosError lastError_ = dos_error::None;
};

// The DOS date and time word pair of a POSIX time, in UTC; zero for a time
// DOS cannot show (before 1980 or after 2107).
DosStamp dosStampOf(std::int64_t secondsSinceEpoch);

}  // namespace runsupport::posix

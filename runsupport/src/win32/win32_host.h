#pragma once
// The DOS services on Windows.
//
// Windows keeps most of what DOS had: drive letters, case-insensitive names,
// sharing modes, the read-only attribute and, for its first 89 codes, the
// DOS error numbers. The host therefore hands the calls on nearly as they
// are: sharing bits become FILE_SHARE_* flags and Win32 errors go back as
// DOS errors. Only paths take more: the host walks them itself and holds
// the links and directories on the way to the rule (see win32_paths.h)
// before CreateFileW opens the file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "../host_core/host_shell.h"
#include "../host_core/open_access.h"
#include "../host_core/stream_replay.h"
#include "runsupport/dos_host.h"
#include "win32_api.h"
#include "win32_paths.h"
#include "win32_trust.h"

namespace runsupport::win32 {

// An open file. Only disk files can be positioned: the others (pipes,
// character devices) replay their last read (see StreamReplay).
struct Win32OpenFile : host_core::OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    host_core::StreamReplay replay;
};

class Win32Host final : public host_core::HostShell<Win32Host, Win32OpenFile> {
public:
    // The tail is taken as it is, cut at 127 bytes (see commandTailOf).
    explicit Win32Host(std::span<const std::uint8_t> tail);
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    std::uint8_t currentDrive() override;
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
    void endRunWhenOutputReaderGoes() override {}
    std::string_view consoleLineEnd() override { return "\r\n"; }
    // takeHostPathArgument is the shell's: the tail is the command line's,
    // byte for byte, and no argument is kept whole, so there is never a
    // host path and the tail stays the key or DOS name it is.

private:
    friend host_core::HostShell<Win32Host, Win32OpenFile>;
    using OpenHandle = Win32OpenFile;

    DosResult failWin32(DWORD error);
    DosResult openPath(const char* path, host_core::OpenAccess access, DWORD disposition,
                       bool empty);
    DosResult openResolved(const HostPath& target, host_core::OpenAccess access, DWORD disposition,
                           bool empty, Side side);
    static HANDLE openSettled(const FinalEntry& entry, host_core::OpenAccess access,
                              DWORD disposition);
    enum class Verdict : std::uint8_t { Same, Swapped, Failed };
    static Verdict verifyOpened(HANDLE opened, const FinalEntry& entry, DWORD& type,
                                std::optional<BY_HANDLE_FILE_INFORMATION>& info);
    static DWORD keepOthersFromWriting(HANDLE created);
    DosResult adopt(UniqueHandle opened, DWORD type,
                    const std::optional<BY_HANDLE_FILE_INFORMATION>& info,
                    host_core::OpenAccess access, std::uint8_t drive);
    DosResult truncateOpened(DosResult opened);
    DosResult readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);
    DosResult readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count);
};

}  // namespace runsupport::win32

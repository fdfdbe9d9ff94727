#pragma once
// An in-memory host for tests: a small DOS file system on drive C, a command
// tail, a captured standard error, and any call made to fail on demand.
// Apart from the failures it is asked for, it answers each call as the real
// hosts do (the host contract tests hold it to that): names are found
// whatever their case, handles are the lowest free ones, the access and
// sharing bits of an open count, and a create holds its file exclusively.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../src/host_core/host_shell.h"
#include "../src/host_core/open_access.h"
#include "dos_calls.h"
#include "runsupport/dos_host.h"

namespace kestav::testing {

namespace host_core = runsupport::host_core;

using Bytes = std::vector<std::uint8_t>;

// Thrown by exit(), so that a test can watch a run end.
struct RunEnded {
    std::uint8_t status;
};

struct Fault {
    enum class Kind : std::uint8_t {
        Error,       // the call fails with `error`; an allocation is refused
        ShortCount,  // a read or write moves half the bytes (a write: none when 1)
    };
    Kind kind = Kind::Error;
    DosError error = dos_error::GeneralFailure;
};

struct FakeFile {
    Bytes data;
    bool readOnly = false;
    bool device = false;  // a character device: reads give nothing, writes go to deviceOutput
};

// An open file of the fake host: the key of its file. A device is its
// stream.
struct FakeOpenFile : host_core::OpenFile {
    std::string path;
};

class FakeDosHost final : public host_core::HostShell<FakeDosHost, FakeOpenFile> {
public:
    // Files and directories are named by DOS paths, such as "C:flistabc.wrk"
    // or "C:pics\\"; the drive letter, the case of the letters and a
    // trailing full stop do not matter.
    void addFile(const std::string& path, Bytes data, bool readOnly = false);
    void addDevice(const std::string& path);
    void addDirectory(const std::string& path);
    [[nodiscard]] std::optional<Bytes> file(const std::string& path) const;
    [[nodiscard]] const Bytes& deviceOutput() const { return deviceOutput_; }

    // A tail of one blank and one word is also the one argument that
    // takeHostPathArgument may take as a host path, as the POSIX host takes
    // it; unless the test asks for a host that takes none, as the Windows
    // host, which hands the command line over as it is.
    void setCommandTail(const std::string& tail);
    void takeNoHostPath() { takesHostPath_ = false; }
    [[nodiscard]] const std::string& standardOutput() const { return standardOutput_; }
    [[nodiscard]] const std::string& standardError() const { return standardError_; }

    // Every call listed in HostCall counts; call number 1 is the first.
    void failCall(std::size_t number, Fault fault = {});
    // The next call of `call`, after `skip` others of its kind.
    void failNext(HostCall call, Fault fault = {}, unsigned skip = 0);
    // Run at the start of each counted call, before its fault: lets a test
    // act from inside a host call (raise a fatal error while a file is
    // closed, say).
    std::function<void(HostCall)> beforeCall;
    [[nodiscard]] std::size_t callCount() const { return calls_.size(); }
    [[nodiscard]] const std::vector<HostCall>& calls() const { return calls_; }

    [[nodiscard]] std::size_t openHandles() const { return handles_.count(); }
    [[nodiscard]] std::size_t liveBlocks() const { return blocks_.size(); }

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
    void* allocate(std::size_t bytes) override;
    void release(void* block) override;
    bool writeStandardOutput(const std::uint8_t* bytes, std::size_t count) override;
    // Standard output that takes no bytes, as a full device or a closed pipe.
    void refuseStandardOutput() { outputRefused_ = true; }
    // Standard output whose reader has gone: writes take nothing, or end
    // the run with EndedByBrokenOutput once the program asked for that.
    void dropOutputReader() { readerGone_ = true; }
    static constexpr std::uint8_t EndedByBrokenOutput = 128 + 13;  // as a shell shows SIGPIPE
    void writeStandardError(const std::uint8_t* bytes, std::size_t count) override;
    [[noreturn]] void exit(std::uint8_t status) override;
    // Every code address is offset 0ABC of segment 0001, unless the test
    // asks for the addresses themselves, to tell the places of a program
    // apart as a real host does.
    std::uint32_t codeOffset(const void* address) override {
        return codeAddresses_
                   ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address))
                   : 0x00010ABC;
    }
    void reportCodeAddresses() { codeAddresses_ = true; }
    std::size_t hostFileName(const char* path, char* out, std::size_t capacity) override;
    // Enters a directory added by addDirectory; messages and lookups stay
    // as they were, the test sees where the run went.
    DosResult changeDirectory(const char* path) override;
    [[nodiscard]] const std::string& currentDirectory() const { return currentDirectory_; }
    void endRunWhenOutputReaderGoes() override { endsOnBrokenOutput_ = true; }
    // LF, unless the test asks for the CR LF of a Windows console.
    std::string_view consoleLineEnd() override { return lineEnd_; }
    void useLineEnd(std::string_view lineEnd) { lineEnd_ = lineEnd; }

    ~FakeDosHost() override;

private:
    friend host_core::HostShell<FakeDosHost, FakeOpenFile>;
    using Handle = FakeOpenFile;
    struct Pending {
        HostCall call;
        unsigned skip;
        Fault fault;
    };

    // The DOS path as a message names it: on drive C, from the current
    // directory, without a trailing full stop.
    static std::string onDriveC(const std::string& path);
    // The same in capitals, as the files are kept.
    static std::string key(const std::string& path);
    bool directoryExists(const std::string& k) const;
    bool isDirectory(const std::string& k) const;
    // True when a handle open on the file `k` and an open asking for
    // `access` exclude each other.
    bool sharingConflict(const std::string& k, host_core::OpenAccess access);
    // Counts the call and gives the fault planned for it, if any.
    std::optional<Fault> enter(HostCall call);
    // A handle open on `k` for `access`, a device's as its stream.
    Handle openOn(const std::string& k, host_core::OpenAccess access);
    // The reads of the shell: a file's from its bytes, a device's none.
    DosResult readFile(Handle& h, std::uint8_t* buffer, std::uint16_t count);
    static DosResult readStream(Handle&, std::uint8_t*, std::uint16_t) { return DosResult::ok(0); }

    std::map<std::string, FakeFile> files_;
    std::set<std::string> directories_;
    Bytes deviceOutput_;
    std::string standardOutput_;
    std::string standardError_;
    std::vector<HostCall> calls_;
    std::map<std::size_t, Fault> byNumber_;
    std::vector<Pending> byCall_;
    std::map<void*, std::size_t> blocks_;
    bool halveNextRead_ = false;  // a short count planned for the read under way
    bool codeAddresses_ = false;
    bool outputRefused_ = false;
    bool readerGone_ = false;
    bool endsOnBrokenOutput_ = false;
    std::string currentDirectory_;
    std::string_view lineEnd_ = "\n";
    bool takesHostPath_ = true;
};

}  // namespace kestav::testing

#include "win32_host.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <aclapi.h>

#include "../host_core/ascii_case.h"
#include "../host_core/host_name.h"
#include "runsupport/system_host.h"
#include "win32_command_tail.h"
#include "win32_errors.h"
#include "win32_paths.h"

// The first byte of the program image: a name the linker defines, not one
// of the program's own.
extern "C" IMAGE_DOS_HEADER __ImageBase;  // NOLINT(bugprone-reserved-identifier)

namespace runsupport {
namespace win32 {
namespace {

using host_core::OpenAccess;
using host_core::Sharing;
using host_core::Transfer;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Tries of an open whose file is replaced between the look at it and the
// open; more than a few means something keeps changing it.
constexpr int OpenTries = 8;

// A read-only open that is no look at an output file: the scan file's,
// whose refusal must not read as "no file".
bool isInputOpen(OpenAccess access) {
    return access.read && !access.write && access.sharing != Sharing::DenyNone;
}

DWORD desiredAccessFor(OpenAccess access) {
    return (access.read ? GENERIC_READ : 0) | (access.write ? GENERIC_WRITE : 0);
}

DWORD shareModeFor(Sharing sharing) {
    switch (sharing) {
    case Sharing::DenyAll: return 0;
    case Sharing::DenyWrite: return FILE_SHARE_READ;
    case Sharing::DenyRead: return FILE_SHARE_WRITE;
    default: return ShareAll;  // deny none, and compatibility mode: no sharing rule of its own
    }
}

// Where a transfer at `position` + `done` starts, for a positioned
// ReadFile or WriteFile.
OVERLAPPED at(std::uint64_t position, std::uint16_t done) {
    const std::uint64_t where = position + done;
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(where >> 32);
    return o;
}

// The end of what a read can deliver: the end of a file read at an offset,
// or a pipe whose writer has gone.
bool isEndOfData(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

// All of `bytes` to one of the standard handles; false when not all of
// them were taken.
bool writeAll(DWORD which, const std::uint8_t* bytes, std::size_t count) {
    const HANDLE target = ::GetStdHandle(which);
    if (target == nullptr || target == INVALID_HANDLE_VALUE) return false;
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 0x10000));
        DWORD put = 0;
        if (!::WriteFile(target, bytes, chunk, &put, nullptr) || put == 0) return false;
        bytes += put;
        count -= put;
    }
    return true;
}

}  // namespace

Win32Host::Win32Host(std::span<const std::uint8_t> tail) {
    tailLength_ = std::min(tail.size(), tail_.size());
    std::copy_n(tail.begin(), tailLength_, tail_.begin());
}

Win32Host::~Win32Host() {
    handles_.forEachOpen([](OpenHandle& h) { ::CloseHandle(h.handle); });
}

std::uint8_t Win32Host::currentDrive() {
    std::wstring directory(MAX_PATH + 1, L'\0');
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (n >= directory.size()) {
        directory.assign(n + 1, L'\0');
        n = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    }
    const wchar_t letter = n >= 2 && directory[1] == L':' ? directory[0] : L'\0';
    const wchar_t drive = host_core::asciiUpper(letter);
    if (drive >= L'A' && drive <= L'Z') return static_cast<std::uint8_t>(drive);
    // A network path has no drive letter. Naming it C keeps "c:name", the
    // name of a file in the current directory, in that directory.
    return 'C';
}

DosResult Win32Host::open(const char* path, std::uint8_t accessByte) {
    const std::optional<OpenAccess> access = host_core::openAccessOf(accessByte);
    if (!access) return fail(dos_error::InvalidAccessCode);
    return openPath(path, *access, OPEN_EXISTING, false);
}

DosResult Win32Host::createNew(const char* path) {
    return openPath(path, host_core::CreatedAccess, CREATE_NEW, false);
}

DosResult Win32Host::create(const char* path) {
    // Opened without sharing before it is emptied: a file that another run
    // holds makes the open fail with a sharing violation and keeps its bytes.
    return openPath(path, host_core::CreatedAccess, OPEN_ALWAYS, true);
}

// No exception leaves a host call: a path that finds no memory fails the
// call as DOS fails it.
DosResult Win32Host::openPath(const char* path, OpenAccess access, DWORD disposition, bool empty) {
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    try {
        const HostPath target = resolve(path, currentDrive());
        const Side side =
            disposition == OPEN_EXISTING && isInputOpen(access) ? Side::Input : Side::Output;
        return openResolved(target, access, disposition, empty, side);
    } catch (const std::bad_alloc&) {
        return fail(dos_error::InsufficientMemory);
    }
}

// The open of a path, in steps: look at each component, check it and
// settle the links (settle, which holds what it checked), open what was
// settled, verify that the open met what was looked at, and, for a
// create, truncate it. A file swapped in between fails the verification and
// the steps start again.
DosResult Win32Host::openResolved(const HostPath& target, OpenAccess access, DWORD disposition,
                                  bool empty, Side side) {
    for (int attempt = 0; attempt < OpenTries; ++attempt) {
        // Look, check, and settle links.
        FinalEntry entry;
        if (const DWORD error = settle(target, side, entry)) return failWin32(error);
        if (entry.exists && disposition == CREATE_NEW) return failWin32(ERROR_FILE_EXISTS);
        if (!entry.exists && !entry.device && disposition == OPEN_EXISTING)
            return failWin32(ERROR_FILE_NOT_FOUND);
        if (entry.exists && (entry.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failWin32(ERROR_ACCESS_DENIED);

        // Open.
        UniqueHandle opened(openSettled(entry, access, disposition));
        if (!opened.valid()) {
            const DWORD error = ::GetLastError();
            // A file made under the name since the look: look again.
            if (!entry.exists && !entry.device && error == ERROR_FILE_EXISTS &&
                disposition != CREATE_NEW)
                continue;
            return failWin32(error);
        }

        // Verify.
        DWORD type = FILE_TYPE_UNKNOWN;
        std::optional<BY_HANDLE_FILE_INFORMATION> info;
        const Verdict verdict = verifyOpened(opened.get(), entry, type, info);
        if (verdict == Verdict::Swapped) continue;
        if (verdict == Verdict::Failed) return failWin32(::GetLastError());
        if (!entry.exists && !entry.device) {
            if (const DWORD error = keepOthersFromWriting(opened.get())) return failWin32(error);
        }
        const DosResult adopted = adopt(std::move(opened), type, info, access, target.drive);
        if (adopted.failed() || !empty || type != FILE_TYPE_DISK) return adopted;
        // Truncate.
        return truncateOpened(adopted);
    }
    return fail(dos_error::GeneralFailure);
}

// Opens what settling found. A file that the look saw as no reparse point
// is opened as it is, never through a reparse point that appeared since;
// a new file is made only where no name is, a link included.
HANDLE Win32Host::openSettled(const FinalEntry& entry, OpenAccess access, DWORD disposition) {
    const DWORD share = shareModeFor(access.sharing);
    if (entry.device) {
        return ::CreateFileW(entry.name.c_str(), desiredAccessFor(access), share, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (entry.reparse ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // A new file is made with the right to set its DACL (see
    // keepOthersFromWriting), which its owner has anyway.
    const DWORD desired = desiredAccessFor(access) | (entry.exists ? 0 : READ_CONTROL | WRITE_DAC);
    return ::CreateFileW(entry.name.c_str(), desired, share, nullptr,
                         entry.exists ? OPEN_EXISTING : CREATE_NEW, flags, nullptr);
}

// Whether the open met the entry that was looked at: the same kind of
// file and, for a disk file, the same file of the same volume. Leaves the
// kind in `type` and what a disk file's handle tells in `info`, read once
// for the check and for adopt; Failed leaves the Win32 error as the last
// error.
Win32Host::Verdict Win32Host::verifyOpened(HANDLE opened, const FinalEntry& entry, DWORD& type,
                                           std::optional<BY_HANDLE_FILE_INFORMATION>& info) {
    type = ::GetFileType(opened);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Verdict::Failed;
    if (type == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION read{};
        if (::GetFileInformationByHandle(opened, &read) != 0) info = read;
    }
    if (entry.device || !entry.exists) return Verdict::Same;
    if (type != entry.type) return Verdict::Swapped;
    if (type != FILE_TYPE_DISK) return Verdict::Same;
    FileIdentity identity;
    if (!info || identityOf(opened, identity) != NO_ERROR) return Verdict::Failed;
    return identity == entry.identity ? Verdict::Same : Verdict::Swapped;
}

// A new file takes the entries its folder hands down; those that let a broad
// group (Everyone, Users, ...) write it are cut to reading, and the DACL is
// protected so that inheritance does not hand them down again. The file is
// held without sharing meanwhile, so nobody opens it to write before.
DWORD Win32Host::keepOthersFromWriting(HANDLE created) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(created, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor);
    if (error == ERROR_SUCCESS) {
        std::optional<std::vector<std::uint8_t>> narrowed = aclWithoutWriteForOthers(dacl);
        if (narrowed) {
            error = ::SetSecurityInfo(
                created, SE_FILE_OBJECT,
                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                reinterpret_cast<PACL>(narrowed->data()), nullptr);
        }
    }
    if (descriptor != nullptr) ::LocalFree(descriptor);
    return error;
}

// Checks what DOS would refuse and hands out the lowest free handle; the
// caller has seen that one is free.
DosResult Win32Host::adopt(UniqueHandle opened, DWORD type,
                           const std::optional<BY_HANDLE_FILE_INFORMATION>& info, OpenAccess access,
                           std::uint8_t drive) {
    // Windows refuses a directory, and write access to a read-only file,
    // already; this holds where it does not (Wine run by root, whose
    // rights pass over the missing write permission that stands for the
    // read-only attribute).
    if (info && ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                 (access.write && (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0))) {
        return failWin32(ERROR_ACCESS_DENIED);
    }
    OpenHandle h;
    h.handle = opened.release();
    h.access = access;
    h.stream = type != FILE_TYPE_DISK;
    h.device = type == FILE_TYPE_CHAR;
    h.drive = drive;
    return DosResult::ok(handles_.add(std::move(h)));
}

// Empties the file a create opened, held without sharing, so that a file
// another run holds is never emptied under it.
DosResult Win32Host::truncateOpened(DosResult opened) {
    const HANDLE file = handles_.find(opened.value)->handle;
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        const DWORD error = ::GetLastError();
        close(opened.value);
        return failWin32(error);
    }
    return opened;
}

DosResult Win32Host::read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) {
    const auto [h, refusal] = handles_.find(handle, Transfer::Read);
    if (h == nullptr) return fail(refusal);
    return h->stream ? readStream(*h, buffer, count) : readFile(*h, buffer, count);
}

DosResult Win32Host::readFile(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    std::uint16_t done = 0;
    while (done < count) {
        OVERLAPPED where = at(h.position, done);
        DWORD got = 0;
        if (!::ReadFile(h.handle, buffer + done, DWORD{count} - done, &got, &where)) {
            const DWORD error = ::GetLastError();
            if (isEndOfData(error)) break;
            return failWin32(error);
        }
        if (got == 0) break;
        done = static_cast<std::uint16_t>(done + got);
    }
    h.position += done;
    return DosResult::ok(done);
}

// Reads until the buffer is full or the data ends: a pipe hands over what
// it has, which is not yet the end of the file.
DosResult Win32Host::readStream(OpenHandle& h, std::uint8_t* buffer, std::uint16_t count) {
    const HANDLE stream = h.handle;
    const DosResult got =
        h.replay.read(h.position, buffer, count, [stream](std::uint8_t* into, std::uint16_t n) {
            DWORD read = 0;
            if (::ReadFile(stream, into, n, &read, nullptr))
                return DosResult::ok(static_cast<std::uint16_t>(read));
            const DWORD error = ::GetLastError();
            return isEndOfData(error) ? DosResult::ok(0)
                                      : DosResult::fail(dosErrorFromWin32(error));
        });
    if (got.failed()) return fail(got.error);
    h.position += got.value;
    return got;
}

DosResult Win32Host::write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) {
    const auto [h, refusal] = handles_.find(handle, Transfer::Write);
    if (h == nullptr) return fail(refusal);
    std::uint16_t done = 0;
    while (done < count) {
        OVERLAPPED where = at(h->position, done);
        DWORD put = 0;
        if (!::WriteFile(h->handle, buffer + done, DWORD{count} - done, &put,
                         h->stream ? nullptr : &where)) {
            const DWORD error = ::GetLastError();
            if (isDiskFull(error)) break;  // full: fewer bytes taken
            return failWin32(error);
        }
        if (put == 0) break;
        done = static_cast<std::uint16_t>(done + put);
    }
    h->position += done;
    return DosResult::ok(done);
}

DosResult Win32Host::seek(DosHandle handle, std::uint32_t offset) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    h->position = offset;
    return DosResult::ok(static_cast<std::uint16_t>(offset & 0xFFFF));
}

DosResult Win32Host::close(DosHandle handle) {
    if (handles_.find(handle) == nullptr) return fail(dos_error::InvalidHandle);
    const HANDLE closing = handles_.remove(handle).handle;
    if (!::CloseHandle(closing)) return failWin32(::GetLastError());
    return DosResult::ok();
}

DosResult Win32Host::deviceInfo(DosHandle handle) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    return DosResult::ok(h->device ? DeviceWordIsDevice : deviceWordOfDrive(h->drive));
}

DosResult Win32Host::fileDateTime(DosHandle handle, DosStamp& stamp) {
    OpenHandle* h = handles_.find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    FILETIME written{};
    FILETIME local{};
    if (!::GetFileTime(h->handle, nullptr, nullptr, &written)) return failWin32(::GetLastError());
    WORD date = 0;
    WORD time = 0;
    // A time DOS cannot show (before 1980 or after 2107) gives a zero stamp.
    if (!::FileTimeToLocalFileTime(&written, &local) ||
        !::FileTimeToDosDateTime(&local, &date, &time)) {
        date = 0;
        time = 0;
    }
    stamp.date = date;
    stamp.time = time;
    return DosResult::ok(stamp.time);
}

void* Win32Host::allocate(std::size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }

void Win32Host::release(void* block) {
    if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

bool Win32Host::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
    return writeAll(STD_OUTPUT_HANDLE, bytes, count);
}

void Win32Host::writeStandardError(const std::uint8_t* bytes, std::size_t count) {
    writeAll(STD_ERROR_HANDLE, bytes, count);
}

void Win32Host::exit(std::uint8_t status) { ::ExitProcess(status); }

std::uint32_t Win32Host::codeOffset(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

std::size_t Win32Host::hostFileName(const char* path, char* out, std::size_t capacity) {
    // The name CreateFileW is given: the DOS path, less the current drive.
    return host_core::copyHostName(spellDosPath(path, currentDrive()), out, capacity);
}

// The folder is walked by the rule, entered as any folder on the way, and
// then made current by the path the walk held.
DosResult Win32Host::changeDirectory(const char* path) {
    try {
        HostPath target = resolve(path, currentDrive());
        target.name += L"\\.";
        FinalEntry entry;
        if (const DWORD error = settle(target, Side::Input, entry)) return failWin32(error);
        if (entry.device) return failWin32(ERROR_PATH_NOT_FOUND);
        if (::SetCurrentDirectoryW(entry.name.c_str()) == 0) return failWin32(::GetLastError());
        return DosResult::ok();
    } catch (const std::bad_alloc&) {
        return fail(dos_error::InsufficientMemory);
    }
}

DosResult Win32Host::fail(DosError error) {
    lastError_ = error;
    return DosResult::fail(error);
}

DosResult Win32Host::failWin32(DWORD error) { return fail(dosErrorFromWin32(error)); }

}  // namespace win32

DosHost& systemHost(int, char**) {
    // The arguments as the C run-time library split them lose the blanks
    // between them; the command line itself keeps the tail byte for byte.
    static win32::Win32Host host(win32::commandTailOf(::GetCommandLineW()));
    return host;
}

}  // namespace runsupport

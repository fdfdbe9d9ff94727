#include "win32_host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runsupport/system_host.h"
#include "win32_errors.h"
#include "win32_paths.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // first byte of the program image, from the linker

namespace runsupport {
namespace win32 {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Where a transfer at `position` + `done` starts, for a positioned
// ReadFile or WriteFile.
OVERLAPPED at(std::uint32_t position, std::uint16_t done) {
    const std::uint64_t where = std::uint64_t{position} + done;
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

Win32Host::Win32Host(std::wstring_view commandLine) {
    tailLength_ = oemTail(tailText(commandLine), tail_);
}

Win32Host::~Win32Host() {
    for (OpenHandle& h : handles_) {
        if (h.handle != INVALID_HANDLE_VALUE) ::CloseHandle(h.handle);
    }
}

std::uint8_t Win32Host::currentDrive() {
    std::wstring directory(MAX_PATH + 1, L'\0');
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (n >= directory.size()) {
        directory.assign(n + 1, L'\0');
        n = ::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    }
    const wchar_t letter = n >= 2 && directory[1] == L':' ? directory[0] : L'\0';
    if (letter >= L'a' && letter <= L'z') return static_cast<std::uint8_t>(letter - L'a' + 'A');
    if (letter >= L'A' && letter <= L'Z') return static_cast<std::uint8_t>(letter);
    // A network path has no drive letter. Naming it C keeps "c:name", the
    // name of a file in the current directory, in that directory.
    return 'C';
}

DosResult Win32Host::open(const char* path, std::uint8_t access) {
    DWORD desired = 0;
    switch (access & dos_access::AccessMask) {
    case dos_access::Read: desired = GENERIC_READ; break;
    case dos_access::Write: desired = GENERIC_WRITE; break;
    case dos_access::ReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
    default: return fail(dos_error::InvalidAccessCode);
    }
    DWORD share = 0;
    switch (access & dos_access::SharingMask) {
    case 0x00: share = ShareAll; break;  // compatibility mode: no sharing rule of its own
    case dos_access::DenyAll: share = 0; break;
    case dos_access::DenyWrite: share = FILE_SHARE_READ; break;
    case dos_access::DenyRead: share = FILE_SHARE_WRITE; break;
    case dos_access::DenyNone: share = ShareAll; break;
    default: return fail(dos_error::InvalidAccessCode);
    }
    return openFile(path, desired, share, OPEN_EXISTING, false);
}

DosResult Win32Host::createNew(const char* path) {
    return openFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, false);
}

DosResult Win32Host::create(const char* path) {
    // Opened without sharing before it is emptied: a file that another run
    // holds makes the open fail with a sharing violation and keeps its bytes.
    return openFile(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, true);
}

DosResult Win32Host::openFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                              bool empty) {
    const auto slot = std::find_if(handles_.begin(), handles_.end(),
                                   [](const OpenHandle& h) { return h.handle == INVALID_HANDLE_VALUE; });
    if (slot == handles_.end()) return fail(dos_error::TooManyOpenFiles);

    const std::uint8_t drive = currentDrive();
    const std::wstring target = hostPath(path, drive);
    const HANDLE handle = ::CreateFileW(target.c_str(), access, share, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failWin32(::GetLastError());

    const DWORD type = ::GetFileType(handle);
    DWORD refusal = type == FILE_TYPE_UNKNOWN ? ::GetLastError() : NO_ERROR;
    if (type == FILE_TYPE_DISK) {
        // Windows refuses a directory, and write access to a read-only file,
        // already; this holds where it does not (Wine run by root, whose
        // rights pass over the missing write permission that stands for
        // the read-only attribute).
        BY_HANDLE_FILE_INFORMATION info{};
        const bool writing = (access & GENERIC_WRITE) != 0;
        if (::GetFileInformationByHandle(handle, &info) &&
            ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             (writing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0))) {
            refusal = ERROR_ACCESS_DENIED;
        }
        if (refusal == NO_ERROR && empty) {
            LARGE_INTEGER start{};
            if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
                refusal = ::GetLastError();
            }
        }
    }
    if (refusal != NO_ERROR) {
        ::CloseHandle(handle);
        return failWin32(refusal);
    }
    *slot = OpenHandle{};
    slot->handle = handle;
    slot->stream = type != FILE_TYPE_DISK;
    slot->device = type == FILE_TYPE_CHAR;
    slot->drive = driveNumber(path, drive);
    return DosResult::ok(static_cast<DosHandle>(slot - handles_.begin() + FirstFileHandle));
}

DosResult Win32Host::read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) {
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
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
    std::uint16_t done = 0;
    const std::uint32_t keptFrom = h.streamOffset - static_cast<std::uint32_t>(h.lastRead.size());
    if (h.position < h.streamOffset) {
        if (h.position < keptFrom) return fail(dos_error::SeekError);  // the bytes are gone
        const std::size_t from = h.position - keptFrom;
        const std::size_t n = std::min<std::size_t>(count, h.lastRead.size() - from);
        std::memcpy(buffer, h.lastRead.data() + from, n);
        done = static_cast<std::uint16_t>(n);
    }
    while (done < count) {
        DWORD got = 0;
        if (!::ReadFile(h.handle, buffer + done, DWORD{count} - done, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (isEndOfData(error)) break;
            return failWin32(error);
        }
        if (got == 0) break;
        done = static_cast<std::uint16_t>(done + got);
        h.streamOffset += got;
    }
    h.lastRead.assign(buffer, buffer + done);
    h.streamOffset = std::max(h.streamOffset, h.position + done);
    h.position += done;
    return DosResult::ok(done);
}

DosResult Win32Host::write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) {
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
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
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    h->position = offset;
    return DosResult::ok(static_cast<std::uint16_t>(offset & 0xFFFF));
}

DosResult Win32Host::close(DosHandle handle) {
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    const HANDLE closing = h->handle;
    *h = OpenHandle{};
    if (!::CloseHandle(closing)) return failWin32(::GetLastError());
    return DosResult::ok();
}

DosResult Win32Host::deviceInfo(DosHandle handle) {
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    // A disk file's device word holds its drive number in bits 0 to 5.
    return DosResult::ok(h->device ? DeviceWordIsDevice : std::uint16_t{h->drive});
}

DosResult Win32Host::fileDateTime(DosHandle handle, DosStamp& stamp) {
    OpenHandle* h = find(handle);
    if (h == nullptr) return fail(dos_error::InvalidHandle);
    FILETIME written{};
    FILETIME local{};
    if (!::GetFileTime(h->handle, nullptr, nullptr, &written)) return failWin32(::GetLastError());
    WORD date = 0;
    WORD time = 0;
    // A time DOS cannot show (before 1980 or after 2107) gives a zero stamp.
    if (!::FileTimeToLocalFileTime(&written, &local) || !::FileTimeToDosDateTime(&local, &date, &time)) {
        date = 0;
        time = 0;
    }
    stamp.date = date;
    stamp.time = time;
    return DosResult::ok(stamp.time);
}

DosError Win32Host::extendedError() { return lastError_; }

void* Win32Host::allocate(std::size_t bytes) { return ::HeapAlloc(::GetProcessHeap(), 0, bytes); }

void Win32Host::release(void* block) {
    if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

std::span<const std::uint8_t> Win32Host::commandTail() { return {tail_.data(), tailLength_}; }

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
    if (capacity == 0) return 0;
    const std::string_view name = win32::hostSpelling(path, currentDrive());
    const std::size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return n;
}

DosResult Win32Host::fail(DosError error) {
    lastError_ = error;
    return DosResult::fail(error);
}

DosResult Win32Host::failWin32(DWORD error) { return fail(dosErrorFromWin32(error)); }

Win32Host::OpenHandle* Win32Host::find(DosHandle handle) {
    if (handle < FirstFileHandle || handle - std::size_t{FirstFileHandle} >= handles_.size()) return nullptr;
    OpenHandle& h = handles_[handle - std::size_t{FirstFileHandle}];
    return h.handle == INVALID_HANDLE_VALUE ? nullptr : &h;
}

}  // namespace win32

DosHost& systemHost(int, char**) {
    // The arguments as the C run-time library split them lose the blanks
    // between them; the command line itself keeps the tail byte for byte.
    static win32::Win32Host host(::GetCommandLineW());
    return host;
}

}  // namespace runsupport

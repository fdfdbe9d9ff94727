#include "fake_dos_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../src/host_core/ascii_case.h"
#include "../src/host_core/host_name.h"

namespace kestav::testing {

namespace {

using host_core::OpenAccess;
using host_core::Sharing;
using host_core::Transfer;

// True when a handle holding `sharing` keeps others from `access`.
bool denies(Sharing sharing, OpenAccess access) {
    // An open for reading and writing is stopped by each of the three modes named here; a mode
    // that is not named stops nothing.
    switch (sharing) {
    case Sharing::DenyAll: return access.read || access.write;
    case Sharing::DenyWrite: return access.write;
    case Sharing::DenyRead: return access.read;
    default: return false;
    }
}

}  // namespace

std::string FakeDosHost::onDriveC(const std::string& path) {
    std::string k = path;
    if (k.size() >= 2 && k[1] == ':') {
        k[0] = host_core::asciiUpper(k[0]);
        if (k.size() > 2 && k[2] == '\\') k.erase(2, 1);  // the root is the current directory
    } else {
        k = "C:" + k;
    }
    if (!k.empty() && k.back() == '.') k.pop_back();
    return k;
}

std::string FakeDosHost::key(const std::string& path) {
    std::string k = onDriveC(path);
    for (char& c : k) c = host_core::asciiUpper(c);
    return k;
}

// Looks up everything up to the last backslash as one string: for "C:PICS\A.WRK" that is
// "C:PICS\". A directory inside another therefore needs an entry with its whole path, and its
// parent is not asked for.
bool FakeDosHost::directoryExists(const std::string& k) const {
    const std::size_t cut = k.rfind('\\');
    if (cut == std::string::npos) return true;  // the current directory
    return directories_.count(k.substr(0, cut + 1)) != 0;
}

// Directories are kept with a closing backslash, which is added here, so `k` must come without
// one.
bool FakeDosHost::isDirectory(const std::string& k) const {
    return directories_.count(k + '\\') != 0;
}

// Asks both ways round: what the earlier open denies the new one, and what the new one denies the
// earlier. A reader that denies writing is thus refused while a writer has the file open, even if
// that writer denies nothing.
bool FakeDosHost::sharingConflict(const std::string& k, OpenAccess access) {
    bool conflict = false;
    handles_.forEachOpen([&](const Handle& h) {
        if (h.path == k)
            conflict =
                conflict || denies(h.access.sharing, access) || denies(access.sharing, h.access);
    });
    return conflict;
}

// Replaces a file already there; handles open on it go on with the new data, since they find it by
// key.
void FakeDosHost::addFile(const std::string& path, Bytes data, bool readOnly) {
    files_[key(path)] = FakeFile{std::move(data), readOnly, false};
}

void FakeDosHost::addDevice(const std::string& path) {
    files_[key(path)] = FakeFile{{}, false, true};
}

void FakeDosHost::addDirectory(const std::string& path) {
    std::string k = key(path);
    if (k.empty() || k.back() != '\\') k += '\\';
    directories_.insert(k);
}

std::optional<Bytes> FakeDosHost::file(const std::string& path) const {
    const auto it = files_.find(key(path));
    if (it == files_.end()) return std::nullopt;
    return it->second.data;
}

void FakeDosHost::setCommandTail(const std::string& tail) {
    HostShell::setCommandTail({reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    const bool oneWord =
        tail.size() > 1 && tail[0] == ' ' && tail.find(' ', 1) == std::string::npos;
    keepSoleArgument(oneWord && takesHostPath_ ? tail.substr(1) : std::string());
}

void FakeDosHost::failCall(std::size_t number, Fault fault) { byNumber_[number] = fault; }

void FakeDosHost::failNext(HostCall call, Fault fault, unsigned skip) {
    byCall_.push_back({call, skip, fault});
}

std::optional<Fault> FakeDosHost::enter(HostCall call) {
    if (beforeCall) beforeCall(call);
    calls_.push_back(call);
    std::optional<Fault> planned;
    if (const auto it = byNumber_.find(calls_.size()); it != byNumber_.end()) planned = it->second;
    for (auto it = byCall_.begin(); it != byCall_.end(); ++it) {
        if (it->call != call) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        planned = it->fault;
        byCall_.erase(it);
        break;
    }
    return planned;
}

FakeDosHost::Handle FakeDosHost::openOn(const std::string& k, OpenAccess access) {
    Handle h;
    h.path = k;
    h.access = access;
    h.stream = h.device = files_[k].device;
    h.drive = currentDrive();
    return h;
}

// Each check below stands where the real hosts make it: the access byte
// first, then a free handle, so that a call that cannot get one leaves the
// files as they were, then the path.
DosResult FakeDosHost::open(const char* path, std::uint8_t accessByte) {
    if (const auto f = enter(HostCall::Open)) return fail(f->error);
    const std::optional<OpenAccess> access = host_core::openAccessOf(accessByte);
    if (!access) return fail(dos_error::InvalidAccessCode);
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const std::string k = key(path);
    if (!directoryExists(k)) return fail(dos_error::PathNotFound);
    if (isDirectory(k)) return fail(dos_error::AccessDenied);
    const auto it = files_.find(k);
    if (it == files_.end()) return fail(dos_error::FileNotFound);
    if (access->write && it->second.readOnly) return fail(dos_error::AccessDenied);
    if (!it->second.device && sharingConflict(k, *access)) return fail(dos_error::SharingViolation);
    return DosResult::ok(handles_.add(openOn(k, *access)));
}

DosResult FakeDosHost::createNew(const char* path) {
    if (const auto f = enter(HostCall::CreateNew)) return fail(f->error);
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const std::string k = key(path);
    if (!directoryExists(k)) return fail(dos_error::PathNotFound);
    if (files_.count(k) != 0 || isDirectory(k)) return fail(dos_error::FileExists);
    files_[k] = FakeFile{};
    return DosResult::ok(handles_.add(openOn(k, host_core::CreatedAccess)));
}

DosResult FakeDosHost::create(const char* path) {
    if (const auto f = enter(HostCall::Create)) return fail(f->error);
    if (handles_.full()) return fail(dos_error::TooManyOpenFiles);
    const std::string k = key(path);
    if (!directoryExists(k)) return fail(dos_error::PathNotFound);
    if (isDirectory(k)) return fail(dos_error::AccessDenied);
    FakeFile& target = files_[k];
    if (target.readOnly) return fail(dos_error::AccessDenied);
    if (!target.device && sharingConflict(k, host_core::CreatedAccess))
        return fail(dos_error::SharingViolation);
    if (!target.device) target.data.clear();
    return DosResult::ok(handles_.add(openOn(k, host_core::CreatedAccess)));
}

DosResult FakeDosHost::read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) {
    const auto f = enter(HostCall::Read);
    if (f && f->kind == Fault::Kind::Error) return fail(f->error);
    halveNextRead_ = f.has_value();
    return HostShell::read(handle, buffer, count);
}

DosResult FakeDosHost::readFile(Handle& h, std::uint8_t* buffer, std::uint16_t count) {
    const FakeFile& file = files_[h.path];
    std::size_t n = 0;
    if (h.position < file.data.size())
        n = std::min<std::size_t>(count, file.data.size() - h.position);
    if (halveNextRead_) n /= 2;
    if (n > 0) std::memcpy(buffer, file.data.data() + h.position, n);
    h.position += n;
    return DosResult::ok(static_cast<std::uint16_t>(n));
}

DosResult FakeDosHost::write(DosHandle handle, const std::uint8_t* buffer, std::uint16_t count) {
    const auto f = enter(HostCall::Write);
    if (f && f->kind == Fault::Kind::Error) return fail(f->error);
    const auto [h, refusal] = handles_.find(handle, Transfer::Write);
    if (h == nullptr) return fail(refusal);
    const std::uint16_t n = f ? static_cast<std::uint16_t>(count / 2) : count;
    FakeFile& file = files_[h->path];
    if (file.device) {
        deviceOutput_.insert(deviceOutput_.end(), buffer, buffer + n);
        return DosResult::ok(n);
    }
    // Returns before the resize, so writing nothing after a seek past the end does not lengthen
    // the file.
    if (n == 0) return DosResult::ok(0);
    // A gap left by a seek is filled with zeros: 3 bytes written at position 10 of a 4-byte file
    // make it 13 long, with bytes 4 to 9 zero.
    if (file.data.size() < h->position + n) file.data.resize(h->position + n);
    std::memcpy(file.data.data() + h->position, buffer, n);
    h->position += n;
    return DosResult::ok(n);
}

DosResult FakeDosHost::seek(DosHandle handle, std::uint32_t offset) {
    if (const auto f = enter(HostCall::Seek)) return fail(f->error);
    return HostShell::seek(handle, offset);
}

DosResult FakeDosHost::close(DosHandle handle) {
    const auto f = enter(HostCall::Close);
    // A failed close still gives the handle back, as DOS does.
    const bool known = handles_.find(handle) != nullptr;
    if (known) handles_.remove(handle);
    if (f) return fail(f->error);
    if (!known) return fail(dos_error::InvalidHandle);
    return DosResult::ok();
}

DosResult FakeDosHost::deviceInfo(DosHandle handle) {
    if (const auto f = enter(HostCall::DeviceInfo)) return fail(f->error);
    return HostShell::deviceInfo(handle);
}

DosResult FakeDosHost::fileDateTime(DosHandle handle, DosStamp& stamp) {
    if (const auto f = enter(HostCall::FileDateTime)) return fail(f->error);
    if (openSlot(handle) == nullptr) return DosResult::fail(dos_error::InvalidHandle);
    stamp = DosStamp{0x5A94, 0x6000};
    return DosResult::ok(stamp.time);
}

void* FakeDosHost::allocate(std::size_t bytes) {
    if (enter(HostCall::Allocate)) return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    blocks_[block] = bytes;
    return block;
}

void FakeDosHost::release(void* block) {
    const auto it = blocks_.find(block);
    if (it == blocks_.end()) std::abort();  // not a block of this host: a real fault
    blocks_.erase(it);
    std::free(block);
}

bool FakeDosHost::writeStandardOutput(const std::uint8_t* bytes, std::size_t count) {
    // Must come before the plain refusal, which would otherwise hide the end of the run.
    if (readerGone_ && count != 0 && endsOnBrokenOutput_) throw RunEnded{EndedByBrokenOutput};
    if (outputRefused_ || readerGone_) return count == 0;
    standardOutput_.append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

void FakeDosHost::writeStandardError(const std::uint8_t* bytes, std::size_t count) {
    standardError_.append(reinterpret_cast<const char*>(bytes), count);
}

// The throw unwinds the program's frames, and a handler for std::exception does not stop it.
void FakeDosHost::exit(std::uint8_t status) { throw RunEnded{status}; }

DosResult FakeDosHost::changeDirectory(const char* path) {
    if (const auto fault = enter(HostCall::ChangeDirectory)) return fail(fault->error);
    const std::string k = key(path);
    if (!isDirectory(k)) return fail(dos_error::PathNotFound);
    currentDirectory_ = path;
    return DosResult::ok();
}

std::size_t FakeDosHost::hostFileName(const char* path, char* out, std::size_t capacity) {
    return host_core::copyHostName(onDriveC(path), out, capacity);
}

FakeDosHost::~FakeDosHost() {
    // Frees what the run never released, as when it ended through exit.
    for (auto& [block, size] : blocks_) std::free(block);
}

}  // namespace kestav::testing

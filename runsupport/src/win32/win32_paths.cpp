#include "win32_paths.h"

#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>

#include "../host_core/ascii_case.h"
#include "win32_api.h"

namespace runsupport::win32 {
namespace {

// FILE_CS_FLAG_CASE_SENSITIVE_DIR of FILE_CASE_SENSITIVE_INFO, which not
// every SDK names.
constexpr ULONG CaseSensitiveFolder = 0x1;

// As many links as Windows itself follows for one path.
constexpr int LinkLimit = 63;

// A look at an entry: attributes and security only, no data, so that it
// meets no sharing rule of another open; shares read and write but not
// delete, so that the name stays where it is while the handle is held; and
// opens a reparse point itself, and a directory as well as a file.
constexpr DWORD LookAccess = FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr DWORD LookSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD LookFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

constexpr auto upperWide = host_core::asciiUpper<wchar_t>;

constexpr std::wstring_view Separators = L"\\/";
bool isSeparator(wchar_t c) { return Separators.find(c) != std::wstring_view::npos; }

// The components of a path below its root, "." and ".." kept. The names of
// a DOS path lose their trailing full stops and blanks as DOS drops them
// ("NAME." is "NAME"); those of a link's target keep them, as Windows takes
// a target as it stands. A slash parts names as a backslash does: Windows
// takes it for one in the names the walk hands on, so a name with a slash
// in it would reach the folders before it unchecked.
std::deque<std::wstring> componentsOf(std::wstring_view rest, bool dosNames) {
    std::deque<std::wstring> parts;
    for (;;) {
        const std::size_t cut = rest.find_first_of(Separators);
        std::wstring_view part = rest.substr(0, cut);
        if (dosNames && part != L"." && part != L"..") {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
                part.remove_suffix(1);
        }
        parts.emplace_back(part);
        if (cut == std::wstring_view::npos) return parts;
        rest.remove_prefix(cut + 1);
    }
}

// The names of a link's target, walked before the rest of the path. A
// target that ends in a backslash names the folder before it, and one
// that is a root alone names that root: either is looked at as "." when
// the link was the last component, and passed over when it was not.
std::deque<std::wstring> targetComponents(std::wstring_view target) {
    std::deque<std::wstring> parts = componentsOf(target, false);
    if (parts.back().empty()) parts.back() = L".";
    return parts;
}

// A folder met on the walk, held by its handle, and what its descriptor and
// volume tell of it.
struct Folder {
    std::wstring path;  // under \\?\; only a root ends in a backslash
    UniqueHandle handle;
    Grants grants;
    Tier tier = Tier::Shared;
    bool aclsKept = true;  // the volume keeps ACLs (FAT and exFAT do not)
    bool caseSensitive = false;

    [[nodiscard]] bool isRoot() const { return path.ends_with(L'\\'); }
    [[nodiscard]] std::wstring pathOf(std::wstring_view name) const {
        std::wstring child = path;
        if (!isRoot()) child += L'\\';
        child += name;
        return child;
    }
};

// The walk so far: the folders from where it started (the current folder,
// a drive or the root of a link's target) to where it is.
struct Walk {
    const Runner* runner = nullptr;
    Side side = Side::Output;
    std::vector<Folder> chain;       // front: the start; back: where the walk is
    std::vector<UniqueHandle> kept;  // the links followed, and folders left
    int links = 0;

    [[nodiscard]] DWORD refusal() const {
        return side == Side::Output ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE;
    }
    // Hands every handle of the walk on to `pins`.
    void pinTo(std::vector<UniqueHandle>& pins) {
        pins = std::move(kept);
        for (Folder& folder : chain) pins.push_back(std::move(folder.handle));
        chain.clear();
    }
    void leave(Folder& folder) { kept.push_back(std::move(folder.handle)); }
};

// Opens the look at `path`, the entry itself.
UniqueHandle lookAt(const std::wstring& path, DWORD access = LookAccess) {
    return UniqueHandle(::CreateFileW(path.c_str(), access, LookSharing, nullptr, OPEN_EXISTING,
                                      LookFlags, nullptr));
}

// Classes `folder`, whose handle and grants are set, by its descriptor and
// its volume.
void describe(Folder& folder, const Runner& runner) {
    DWORD flags = 0;
    if (::GetVolumeInformationByHandleW(folder.handle.get(), nullptr, 0, nullptr, nullptr, &flags,
                                        nullptr, 0) != 0)
        folder.aclsKept = (flags & FILE_PERSISTENT_ACLS) != 0;
    folder.tier =
        folder.aclsKept ? folderTier(folder.grants, runner, &isGroupAccount) : Tier::Shared;
    FILE_CASE_SENSITIVE_INFO sensitive{};
    folder.caseSensitive =
        ::GetFileInformationByHandleEx(folder.handle.get(), FileCaseSensitiveInfo, &sensitive,
                                       sizeof sensitive) != 0 &&
        (sensitive.Flags & CaseSensitiveFolder) != 0;
}

// Opens and classes the folder at `path` as the start of the walk, which
// then holds that folder alone.
DWORD startAt(std::wstring path, Walk& walk) {
    Folder start;
    start.handle = lookAt(path);
    if (!start.handle.valid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }
    if (const DWORD error = grantsOfHandle(start.handle.get(), start.grants)) return error;
    start.path = std::move(path);
    describe(start, *walk.runner);
    for (Folder& folder : walk.chain) walk.leave(folder);
    walk.chain.clear();
    walk.chain.push_back(std::move(start));
    return NO_ERROR;
}

// A full Win32 path under the prefix \\?\, which takes names as they stand.
std::wstring extendedPath(const std::wstring& full) {
    if (full.starts_with(L"\\\\?\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The full path of the folder that `root` of a DOS path names: "" the
// current folder, "X:" the current folder of drive X, "\\" or "X:\\" a root.
DWORD fullPathOf(const std::wstring& root, std::wstring& out) {
    const std::wstring asked = root.empty() ? L"." : root;
    std::wstring full(MAX_PATH + 1, L'\0');
    DWORD n =
        ::GetFullPathNameW(asked.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.assign(n + 1, L'\0');
        n = ::GetFullPathNameW(asked.c_str(), static_cast<DWORD>(full.size()), full.data(),
                               nullptr);
    }
    if (n == 0 || n >= full.size()) return n == 0 ? ::GetLastError() : ERROR_PATH_NOT_FOUND;
    full.resize(n);
    // A folder's path ends in a backslash only at a root.
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    out = extendedPath(full);
    return NO_ERROR;
}

// Where a DOS path as the host gives it to Windows starts: "" the current
// folder, "X:" the current folder of drive X, "\" or "X:\" a root.
std::size_t rootLengthOf(std::wstring_view path) {
    std::size_t rootLength = 0;
    if (path.size() >= 2 && path[1] == L':') rootLength = 2;
    if (path.size() > rootLength && isSeparator(path[rootLength])) ++rootLength;
    return rootLength;
}

// Starts the walk at the folder where the DOS path starts.
DWORD startWalk(std::wstring_view path, Walk& walk) {
    std::wstring start;
    if (const DWORD error = fullPathOf(std::wstring(path.substr(0, rootLengthOf(path))), start))
        return error;
    return startAt(std::move(start), walk);
}

// Starts the walk again at the root of an absolute link target. False for
// a root the host does not know.
DWORD restartAt(std::wstring_view target, Walk& walk, std::deque<std::wstring>& pending) {
    const std::optional<RootedPath> rooted = rootOfLinkTarget(target);
    if (!rooted) return walk.refusal();
    if (const DWORD error = startAt(rooted->root, walk)) return error;
    const std::deque<std::wstring> parts = targetComponents(rooted->rest);
    pending.insert(pending.begin(), parts.begin(), parts.end());
    return NO_ERROR;
}

// Reads where the link `handle` names leads.
DWORD readLinkTarget(HANDLE link, std::optional<LinkTarget>& target) {
    std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                          static_cast<DWORD>(data.size()), &got, nullptr) == 0)
        return ::GetLastError();
    target = linkTargetOf(std::span<const std::uint8_t>(data.data(), got));
    return NO_ERROR;
}

// Follows the vouched-for link `link`, met in the walk: its target goes in
// front of the names still to walk, relative to the folder that holds the
// link or from the root it names.
DWORD followLink(UniqueHandle link, Walk& walk, std::deque<std::wstring>& pending) {
    if (++walk.links > LinkLimit) return ERROR_PATH_NOT_FOUND;
    std::optional<LinkTarget> target;
    if (const DWORD error = readLinkTarget(link.get(), target)) return error;
    walk.kept.push_back(std::move(link));
    if (!target) return walk.refusal();  // a link the host cannot read is not followed
    if (!target->relative) return restartAt(target->path, walk, pending);
    // A relative target that starts at the root of its drive: refused
    // rather than guessed.
    if (isSeparator(target->path.front())) return walk.refusal();
    const std::deque<std::wstring> parts = targetComponents(target->path);
    pending.insert(pending.begin(), parts.begin(), parts.end());
    return NO_ERROR;
}

// Goes up from where the walk is: back to the folder held before, never by
// a lookup; at a root it stays, as Windows takes "C:\\.." for "C:\\"; above
// the start only out of a private folder, to its parent by name.
DWORD goUp(Walk& walk) {
    if (walk.chain.size() > 1) {
        walk.leave(walk.chain.back());
        walk.chain.pop_back();
        return NO_ERROR;
    }
    const Folder& start = walk.chain.front();
    if (start.isRoot()) return NO_ERROR;
    if (start.tier != Tier::Private) return walk.refusal();
    std::wstring parent = start.path.substr(0, start.path.rfind(L'\\'));
    // \\?\C: and \\?\UNC\server\share (or \\?\Volume{...}) are roots, whose
    // paths end in a backslash.
    const auto separators = std::count(parent.begin(), parent.end(), L'\\');
    if (separators <= (parent.starts_with(L"\\\\?\\UNC\\") ? 5 : 3)) parent += L'\\';
    return startAt(std::move(parent), walk);
}

// The names in `folder`, for counting the twins of a name.
DWORD namesIn(const Folder& folder, std::vector<std::wstring>& names) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = folder.pathOf(L"*");
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_CASE_SENSITIVE);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError();
    do {
        names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found) != 0);
    ::FindClose(search);
    return NO_ERROR;
}

// In a folder made case-sensitive, the name a DOS name stands for: the one
// entry that matches it in any case. Several that match are refused unless
// the folder is private and one of them is spelled as asked.
DWORD spellInCaseSensitive(const Folder& folder, const Walk& walk, std::wstring& name) {
    std::vector<std::wstring> names;
    if (const DWORD error = namesIn(folder, names)) return error;
    std::vector<std::wstring> matching;
    for (const std::wstring& entry : names) {
        if (matchesInAnyCase(std::span<const std::wstring>(&entry, 1), name) != 0)
            matching.push_back(entry);
    }
    if (matching.size() == 1) {
        name = matching.front();
    } else if (matching.size() > 1) {
        const bool asAsked = std::find(matching.begin(), matching.end(), name) != matching.end();
        if (folder.tier != Tier::Private || !asAsked) return walk.refusal();
    }
    return NO_ERROR;
}

constexpr auto upper = host_core::asciiUpper<char>;

bool hasDrive(std::string_view path) {
    const char letter = upper(path.empty() ? '\0' : path[0]);
    return path.size() >= 2 && path[1] == ':' && letter >= 'A' && letter <= 'Z';
}

// The path with the current drive left out where that names the same file.
std::string_view spelled(std::string_view dosPath, std::uint8_t currentDrive) {
    const bool onCurrentDrive =
        hasDrive(dosPath) && upper(dosPath[0]) == static_cast<char>(currentDrive);
    if (onCurrentDrive && (dosPath.size() == 2 || dosPath[2] != '\\')) dosPath.remove_prefix(2);
    return dosPath;
}

std::wstring widen(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int made = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, wide.data(), needed);
    wide.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
    return wide;
}

}  // namespace

HostPath resolve(std::string_view dosPath, std::uint8_t currentDrive) {
    HostPath path;
    path.name = widen(spelled(dosPath, currentDrive));
    path.drive = hasDrive(dosPath) ? static_cast<std::uint8_t>(upper(dosPath[0])) : currentDrive;
    return path;
}

std::string spellDosPath(std::string_view dosPath, std::uint8_t currentDrive) {
    return std::string(spelled(dosPath, currentDrive));
}

std::optional<RootedPath> rootOfLinkTarget(std::wstring_view target) {
    if (!target.starts_with(L"\\??\\")) return std::nullopt;
    target.remove_prefix(4);
    std::size_t rootLength = 0;
    const wchar_t letter = upperWide(target.empty() ? L'\0' : target[0]);
    if (target.size() >= 3 && letter >= L'A' && letter <= L'Z' && target[1] == L':' &&
        target[2] == L'\\') {
        rootLength = 3;
    } else {
        const bool unc = target.size() > 4 && upperWide(target[0]) == L'U' &&
                         upperWide(target[1]) == L'N' && upperWide(target[2]) == L'C' &&
                         target[3] == L'\\';
        const bool volume = target.starts_with(L"Volume{");
        if (!unc && !volume) return std::nullopt;
        // UNC\server\share or Volume{...}: the root ends after two names or one.
        std::size_t at = unc ? 4 : 0;
        for (int names = unc ? 2 : 1; names > 0; --names) {
            if (at >= target.size()) return std::nullopt;
            const std::size_t cut = std::min(target.find(L'\\', at), target.size());
            if (cut == at) return std::nullopt;
            at = cut + 1;
        }
        rootLength = std::min(at, target.size());
    }
    RootedPath rooted;
    rooted.root = L"\\\\?\\" + std::wstring(target.substr(0, rootLength));
    if (rooted.root.back() != L'\\') rooted.root += L'\\';
    rooted.rest = std::wstring(target.substr(rootLength));
    return rooted;
}

bool isDosDeviceName(std::wstring_view component) {
    std::wstring base(component.substr(0, component.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = upperWide(c);
    for (const wchar_t* device : {L"NUL", L"CON", L"AUX", L"PRN", L"CONIN$", L"CONOUT$"}) {
        if (base == device) return true;
    }
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
           base[3] >= L'1' && base[3] <= L'9';
}

DWORD identityOf(HANDLE handle, FileIdentity& out) {
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        out.volume = id.VolumeSerialNumber;
        std::memcpy(out.id.data(), id.FileId.Identifier, out.id.size());
        return NO_ERROR;
    }
    // A file system without 128-bit ids (FAT, older systems).
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return ::GetLastError();
    out = FileIdentity{};
    out.volume = info.dwVolumeSerialNumber;
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    std::memcpy(out.id.data(), &index, sizeof index);
    return NO_ERROR;
}

std::size_t matchesInAnyCase(std::span<const std::wstring> names, std::wstring_view name) {
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [name](const std::wstring& entry) {
            return ::CompareStringOrdinal(entry.data(), static_cast<int>(entry.size()), name.data(),
                                          static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        }));
}

namespace {

// The device a DOS device name stands for, whatever its extension.
std::wstring devicePathOf(std::wstring_view component) {
    std::wstring base(component.substr(0, component.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    return L"\\\\.\\" + base;
}

// Whether an existing entry that is the last of the path may be used; the
// folder that holds it is `here`.
bool usableAtEnd(const Walk& walk, const Folder& here, const Vouch& vouch, const Grants& entry,
                 const FinalEntry& out) {
    // A pipe or device that a name of the file system leads to: only the
    // runner's own, vouched for by the runner.
    if (out.type != FILE_TYPE_DISK)
        return here.aclsKept && vouch.by == Voucher::ByRunner && walk.runner->isRunner(entry.owner);
    // A folder is refused by the open itself, as DOS refuses it.
    if ((out.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    // Without ACLs anybody may have put it there: a regular file, used as
    // it is.
    if (!here.aclsKept) return true;
    return regularFileUsable(walk.side, here.tier, here.grants, vouch, entry,
                             out.info.nNumberOfLinks, *walk.runner);
}

// Fills `out` with the folder where the walk is, as the last component.
DWORD endAtFolder(Walk& walk, FinalEntry& out) {
    Folder& here = walk.chain.back();
    if (::GetFileInformationByHandle(here.handle.get(), &out.info) == 0) return ::GetLastError();
    out.type = FILE_TYPE_DISK;
    out.exists = true;
    out.name = here.path;
    walk.pinTo(out.pins);
    return NO_ERROR;
}

}  // namespace

DWORD settle(const HostPath& path, Side side, FinalEntry& out) {
    Walk walk;
    walk.side = side;
    DWORD runnerError = NO_ERROR;
    walk.runner = theRunner(runnerError);
    if (walk.runner == nullptr) {
        if (runnerError == ERROR_NOT_ENOUGH_MEMORY || runnerError == ERROR_OUTOFMEMORY)
            return ERROR_NOT_ENOUGH_MEMORY;  // who runs is not known: no answer
        static const Runner unknownUser(nullptr, true);
        walk.runner = &unknownUser;
    }
    const std::wstring_view whole = path.name;
    std::deque<std::wstring> pending = componentsOf(whole.substr(rootLengthOf(whole)), true);
    // A device name alone is the device, as it always was.
    const bool device = isDosDeviceName(pending.back());
    if (device && pending.size() == 1) {
        out.device = true;
        out.name = path.name;
        return NO_ERROR;
    }
    if (const DWORD error = startWalk(whole, walk)) return error;
    std::wstring deviceName;
    if (device) {
        deviceName = devicePathOf(pending.back());
        pending.pop_back();
    }
    while (!pending.empty()) {
        std::wstring name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty() && !device;
        if (name.empty()) return ERROR_PATH_NOT_FOUND;
        if (name == L".") continue;
        if (name == L"..") {
            if (const DWORD error = goUp(walk)) return error;
            continue;
        }
        Folder& here = walk.chain.back();
        if (here.caseSensitive) {
            if (const DWORD error = spellInCaseSensitive(here, walk, name)) return error;
        }
        // Look.
        const std::wstring at = here.pathOf(name);
        bool securityReadable = true;
        UniqueHandle look = lookAt(at);
        if (!look.valid() && last && ::GetLastError() == ERROR_ACCESS_DENIED) {
            // A file whose security the user may not read can still be one
            // to open; only who may change it stays unknown.
            securityReadable = false;
            look = lookAt(at, FILE_READ_ATTRIBUTES);
        }
        if (!look.valid()) {
            const DWORD error = ::GetLastError();
            if (last && error == ERROR_FILE_NOT_FOUND) {
                out.name = at;
                walk.pinTo(out.pins);
                return NO_ERROR;
            }
            return !last && error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(look.get(), FileAttributeTagInfo, &tag, sizeof tag) == 0)
            return ::GetLastError();
        const bool reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        Grants entry;
        if (securityReadable) {
            if (const DWORD error = grantsOfHandle(look.get(), entry)) return error;
        }
        const Vouch vouch =
            here.aclsKept ? vouchFor(here.grants, here.tier, entry, *walk.runner, &isGroupAccount)
                          : Vouch{};

        // Check: a link is followed when the runner vouches for it.
        if (reparse && IsReparseTagNameSurrogate(tag.ReparseTag)) {
            if (vouch.by != Voucher::ByRunner) return walk.refusal();
            if (const DWORD error = followLink(std::move(look), walk, pending)) return error;
            continue;
        }
        // A folder is entered when somebody vouches for it; what lies in it
        // is judged by its own tier.
        if (!last) {
            if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
            if (here.aclsKept && vouch.by == Voucher::Nobody) return walk.refusal();
            Folder next;
            next.path = at;
            next.handle = std::move(look);
            next.grants = std::move(entry);
            describe(next, *walk.runner);
            walk.chain.push_back(std::move(next));
            continue;
        }
        out.type = ::GetFileType(look.get());
        if (out.type == FILE_TYPE_DISK) {
            if (::GetFileInformationByHandle(look.get(), &out.info) == 0) return ::GetLastError();
            if (const DWORD error = identityOf(look.get(), out.identity)) return error;
        }
        if (!usableAtEnd(walk, here, vouch, entry, out)) return walk.refusal();
        out.exists = true;
        out.reparse = reparse;
        out.name = at;
        walk.pinTo(out.pins);
        out.pins.push_back(std::move(look));
        return NO_ERROR;
    }
    if (device) {
        out.device = true;
        out.name = deviceName;
        walk.pinTo(out.pins);
        return NO_ERROR;
    }
    return endAtFolder(walk, out);
}

}  // namespace runsupport::win32

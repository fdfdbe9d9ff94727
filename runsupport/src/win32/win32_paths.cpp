#include "win32_paths.h"

#include <winioctl.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>

#include "../host_core/ascii_case.h"
#include "win32_api.h"

namespace runsupport::win32 {
namespace {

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

// The components of a path below its root, trailing full stops and blanks
// dropped as Windows drops them ("NAME." is "NAME"), "." and ".." kept.
// A slash parts names as a backslash does: Windows takes it for one in
// the names the walk hands on, so a name with a slash in it would reach
// the directories before it unchecked.
std::deque<std::wstring> componentsOf(std::wstring_view rest) {
    std::deque<std::wstring> parts;
    for (;;) {
        const std::size_t cut = rest.find_first_of(Separators);
        std::wstring_view part = rest.substr(0, cut);
        if (part != L"." && part != L"..") {
            while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
                part.remove_suffix(1);
        }
        parts.emplace_back(part);
        if (cut == std::wstring_view::npos) return parts;
        rest.remove_prefix(cut + 1);
    }
}

// The names of a link's target, walked before the rest of the path. A
// target that ends in a backslash names the directory before it, and one
// that is a root alone names that root: either is looked at as "." when
// the link was the last component, and passed over when it was not.
std::deque<std::wstring> targetComponents(std::wstring_view target) {
    std::deque<std::wstring> parts = componentsOf(target);
    if (parts.back().empty()) parts.back() = L".";
    return parts;
}

// The walk so far: where it started (the current directory, a drive or the
// root of a link's target) and the directories entered below that, each
// held by its handle.
struct Walk {
    std::wstring root;  // "" for the current directory, else ends in a backslash or colon
    std::vector<std::wstring> names;
    std::vector<UniqueHandle> entered;  // one for each of `names`
    std::vector<UniqueHandle> kept;     // the links followed, and what lay before them
    int links = 0;

    [[nodiscard]] std::wstring pathOf(std::wstring_view name) const {
        std::wstring path = root;
        for (const std::wstring& directory : names) {
            path += directory;
            path += L'\\';
        }
        path += name;
        if (path.empty()) path = L".";
        return path;
    }

    // Hands every handle of the walk on to `pins`.
    void pinTo(std::vector<UniqueHandle>& pins) {
        pins = std::move(kept);
        std::move(entered.begin(), entered.end(), std::back_inserter(pins));
        entered.clear();
    }
};

// Splits a DOS path as the host gives it to Windows into its root and the
// components below.
void startWalk(std::wstring_view path, Walk& walk, std::deque<std::wstring>& pending) {
    std::size_t rootLength = 0;
    if (path.size() >= 2 && path[1] == L':') rootLength = 2;
    if (path.size() > rootLength && isSeparator(path[rootLength])) ++rootLength;
    walk.root = std::wstring(path.substr(0, rootLength));
    pending = componentsOf(path.substr(rootLength));
}

// Starts the walk again at the root of an absolute link target. False for
// a root the host does not know.
bool restartAt(std::wstring_view target, Walk& walk, std::deque<std::wstring>& pending) {
    const std::optional<RootedPath> rooted = rootOfLinkTarget(target);
    if (!rooted) return false;
    std::move(walk.entered.begin(), walk.entered.end(), std::back_inserter(walk.kept));
    walk.entered.clear();
    walk.root = rooted->root;
    walk.names.clear();
    const std::deque<std::wstring> parts = targetComponents(rooted->rest);
    pending.insert(pending.begin(), parts.begin(), parts.end());
    return true;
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

// Follows the trusted link `link`, met in the walk: its target goes in
// front of the names still to walk, relative to the directory that holds
// the link or from the root it names.
DWORD followLink(UniqueHandle link, Walk& walk, std::deque<std::wstring>& pending) {
    if (++walk.links > LinkLimit) return ERROR_PATH_NOT_FOUND;
    std::optional<LinkTarget> target;
    if (const DWORD error = readLinkTarget(link.get(), target)) return error;
    walk.kept.push_back(std::move(link));
    if (!target) return ERROR_ACCESS_DENIED;  // a link the host cannot read is not followed
    if (!target->relative)
        return restartAt(target->path, walk, pending) ? NO_ERROR : ERROR_ACCESS_DENIED;
    // A relative target that starts at the root of its drive: refused
    // rather than guessed.
    if (isSeparator(target->path.front())) return ERROR_ACCESS_DENIED;
    const std::deque<std::wstring> parts = targetComponents(target->path);
    pending.insert(pending.begin(), parts.begin(), parts.end());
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

DWORD settle(const HostPath& path, FinalEntry& out) {
    Walk walk;
    std::deque<std::wstring> pending;
    startWalk(path.name, walk, pending);
    if (isDosDeviceName(pending.back())) {
        out.device = true;
        out.name = path.name;
        return NO_ERROR;
    }
    while (!pending.empty()) {
        std::wstring name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (name.empty()) return ERROR_PATH_NOT_FOUND;
        // ".." at the root of a drive, a share or a volume is that root, as
        // Windows takes "C:\.." for "C:\"; below the prefix \\?\ Windows
        // would pass the name on as it stands.
        if (name == L".." && walk.names.empty() && !walk.root.empty() &&
            isSeparator(walk.root.back()))
            name = L".";
        if (name == L"." || (name == L".." && !walk.names.empty() && walk.names.back() != L"..")) {
            if (name == L"..") {
                walk.names.pop_back();
                walk.kept.push_back(std::move(walk.entered.back()));
                walk.entered.pop_back();
            }
            if (!last) continue;
            name = L".";
        }
        // Look.
        const std::wstring at = walk.pathOf(name == L"." ? std::wstring_view() : name);
        bool ownerReadable = true;
        UniqueHandle look(::CreateFileW(at.c_str(), LookAccess, LookSharing, nullptr, OPEN_EXISTING,
                                        LookFlags, nullptr));
        if (!look.valid() && last && ::GetLastError() == ERROR_ACCESS_DENIED) {
            // A file whose security the user may not read can still be one
            // to open; only its owner stays unknown.
            ownerReadable = false;
            look.reset(::CreateFileW(at.c_str(), FILE_READ_ATTRIBUTES, LookSharing, nullptr,
                                     OPEN_EXISTING, LookFlags, nullptr));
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

        // Check: a link, and a directory entered, by their owner.
        if (reparse && IsReparseTagNameSurrogate(tag.ReparseTag)) {
            if (!ownerReadable) return ERROR_ACCESS_DENIED;
            if (const DWORD refusal = ownerCheck(look.get())) return refusal;
            if (const DWORD error = followLink(std::move(look), walk, pending)) return error;
            continue;
        }
        if (!last) {
            if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
            if (const DWORD refusal = ownerCheck(look.get())) return refusal;
            walk.names.push_back(std::move(name));
            walk.entered.push_back(std::move(look));
            continue;
        }
        out.type = ::GetFileType(look.get());
        // What is no disk file (a pipe or device that a name of the file
        // system leads to) is used only when it is the running user's own.
        if (out.type != FILE_TYPE_DISK) {
            if (!ownerReadable) return ERROR_ACCESS_DENIED;
            if (const DWORD refusal = ownerCheck(look.get())) return refusal;
        }
        if (out.type == FILE_TYPE_DISK && ::GetFileInformationByHandle(look.get(), &out.info) == 0)
            return ::GetLastError();
        out.exists = true;
        out.reparse = reparse;
        out.name = at;
        walk.pinTo(out.pins);
        out.pins.push_back(std::move(look));
        return NO_ERROR;
    }
    return ERROR_PATH_NOT_FOUND;
}

}  // namespace runsupport::win32

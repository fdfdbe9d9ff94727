#pragma once
// DOS paths on Windows. Drive letters, backslashes and case-insensitive
// names are Windows' own, so a DOS path needs little more than a change of
// character set; but Windows follows symbolic links and junctions of any
// account, so the host walks a path itself, step by step.
//
// The rule (docs/host-mapping.md, "The trust rule", "Windows"): every
// folder met is classed by who may change its entries (win32_tiers.h); a
// link (any name-surrogate reparse point) is followed only when the runner
// vouches for it, a folder is entered only when somebody does, and what
// lies in a folder is used by that folder's tier. Each component is opened
// as a handle of its own that reads nothing and follows no reparse point,
// checked through that handle, and held while the file is opened: a handle
// that does not share delete access keeps its name from being renamed or
// deleted, so the path that is finally opened leads through the very
// folders that were checked. Every name is opened by a full path under the
// prefix \\?\, so that Windows takes each name as it stands. A link's
// target is read through its handle (FSCTL_GET_REPARSE_POINT) and walked
// the same way, so no link is followed by Windows itself.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32_api.h"
#include "win32_trust.h"

namespace runsupport::win32 {

// Where a DOS path lies: the name CreateFileW is given and the drive it is
// on.
struct HostPath {
    std::wstring name;
    std::uint8_t drive = 0;  // upper-case letter
};

// Maps `dosPath` (OEM code page bytes) onto the host. "X:name" without a
// backslash after the colon names the current directory of drive X: for
// the current drive (`currentDrive`, an upper-case letter) that is the
// relative name alone; for another drive Windows resolves it against that
// drive's own current directory. A path without a drive is on the current
// one.
HostPath resolve(std::string_view dosPath, std::uint8_t currentDrive);

// The name a message shows for `dosPath`: the host path still in OEM bytes.
std::string spellDosPath(std::string_view dosPath, std::uint8_t currentDrive);

// Whether `component` names one of the DOS devices (NUL, CON, AUX, PRN,
// COM1 to COM9, LPT1 to LPT9, with or without an extension), which Windows
// opens as the device in whatever directory it is named.
bool isDosDeviceName(std::wstring_view component);

// An absolute link target split where its root ends: the root as the host
// opens it, ending in a backslash and reached through the prefix \\?\ so
// that Windows takes every name as it stands, and the names below it.
struct RootedPath {
    std::wstring root;
    std::wstring rest;
};

// The root of a link's absolute target, an NT path: a drive (\??\C:\...),
// a share (\??\UNC\server\share\...) or a volume (\??\Volume{...}\...).
// Nothing for any other root.
std::optional<RootedPath> rootOfLinkTarget(std::wstring_view target);

// Which file a handle is open on: the volume and the 128-bit file id
// (FILE_ID_INFO), or the volume serial number and the 64-bit file index
// where the file system gives no FILE_ID_INFO.
struct FileIdentity {
    ULONGLONG volume = 0;
    std::array<std::uint8_t, 16> id{};
    bool operator==(const FileIdentity&) const = default;
};
DWORD identityOf(HANDLE handle, FileIdentity& out);

// How many of `names` match `name` in any case.
std::size_t matchesInAnyCase(std::span<const std::wstring> names, std::wstring_view name);

// What the last component of a path turned out to be once every step was
// checked and the vouched-for links were followed.
struct FinalEntry {
    std::wstring name;  // what to open; every folder on its way is pinned
    bool exists = false;
    bool device = false;                // a DOS device name: the device is opened
    bool reparse = false;               // a reparse point that is no link, left to its driver
    DWORD type = FILE_TYPE_UNKNOWN;     // of an existing entry
    BY_HANDLE_FILE_INFORMATION info{};  // of an existing entry
    FileIdentity identity{};            // of an existing disk file
    std::vector<UniqueHandle> pins;     // the handles of the walk, the entry's own last
};

// Walks `path` for a use on `side` and checks each step by the rule. Gives
// a Win32 error: ERROR_PATH_NOT_FOUND for a folder on the way that is
// missing or not a folder (or a path with too many links); for what the
// rule refuses ERROR_ACCESS_DENIED on the output side and ERROR_GEN_FAILURE
// on the input side, where a refusal would read as "no scan file"; or the
// error of the failed call. A last component that does not exist is no
// error (`exists` false).
//
// A DOS device name (NUL, CON, ...) alone, with no folder on the way, is
// the device, as it always was. With folders before it, they are walked
// and checked like any others, and then the device itself is opened
// (\\.\NUL): what Windows made of such a name has changed between its
// versions, and no folder decides what it opens.
DWORD settle(const HostPath& path, Side side, FinalEntry& out);

}  // namespace runsupport::win32

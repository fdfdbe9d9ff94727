#pragma once
// Who runs, what a handle's security descriptor grants, and where a link of
// Windows leads: what the walk (win32_paths.h) reads from the system before
// the decisions of win32_tiers.h are made on it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "../host_core/unique_handle.h"
#include "win32_api.h"
#include "win32_tiers.h"

namespace runsupport::win32 {

// A handle of the system that is closed when the object goes away.
struct SystemHandle {
    using Handle = HANDLE;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { ::CloseHandle(handle); }
};
using UniqueHandle = host_core::UniqueHandle<SystemHandle>;

// The runner: the user of the process token, and whether the token is the
// full (elevated) half of a split pair, read once they can be (see
// Runner). Null, with the error of the call that failed in `error`, while
// the token cannot be read; a token that cannot say whether it is elevated
// is taken as elevated.
const Runner* theRunner(DWORD& error);

// The user SID of the process token; null while it cannot be read.
PSID runningUser();

// What the security descriptor of the object `handle` names (opened with
// READ_CONTROL) grants. A descriptor that cannot be read gives Grants that
// are not known; a read that no memory lets be made gives
// ERROR_NOT_ENOUGH_MEMORY: a failure, never taken for a refusal.
DWORD grantsOfHandle(HANDLE handle, Grants& out);

// Whether `sid` names a group, as the system's account database says; a SID
// it does not know is no group.
bool isGroupAccount(PSID sid);

// Where a name-surrogate reparse point leads, from the bytes that
// FSCTL_GET_REPARSE_POINT gives: the substitute name of a symbolic link or
// a junction (mount point). A relative target is relative to the directory
// that holds the link; any other is an NT path of the form "\??\...".
struct LinkTarget {
    std::wstring path;
    bool relative = false;
};

// Nothing for a tag the host does not know and for bytes that do not hold
// what their header says.
std::optional<LinkTarget> linkTargetOf(std::span<const std::uint8_t> reparseData);

}  // namespace runsupport::win32

#pragma once
// Whom the Windows host trusts, and where a link of Windows leads.
//
// A symbolic link or junction, and a directory entered below the current
// directory, are used only when their owner is the running user, SYSTEM, or
// the Administrators group (which Windows makes the owner of what an
// elevated administrator creates): the accounts that could have written
// wherever the link leads themselves. Any other owner, and an owner that
// cannot be read, is refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "../host_core/unique_handle.h"
#include "win32_api.h"

namespace runsupport::win32 {

// A handle of the system that is closed when the object goes away.
struct SystemHandle {
    using Handle = HANDLE;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { ::CloseHandle(handle); }
};
using UniqueHandle = host_core::UniqueHandle<SystemHandle>;

// Whether `owner` is an account the host trusts: `user` (the running user;
// null when it is not known), SYSTEM (S-1-5-18) or the Administrators group
// (S-1-5-32-544). A null or malformed owner is not trusted.
bool isTrustedOwner(PSID owner, PSID user);

// The running user: the user SID of the process token, read once it can
// be; null while the token cannot be read.
PSID runningUser();

// Whether the owner of the object `handle` names (opened with READ_CONTROL)
// is trusted: NO_ERROR when it is, ERROR_ACCESS_DENIED when it is not. An
// owner that cannot be read, or that the object lacks, is not trusted. A
// check that no memory lets be made gives ERROR_NOT_ENOUGH_MEMORY: a
// failure, never taken for a refusal.
DWORD ownerCheck(HANDLE handle);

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

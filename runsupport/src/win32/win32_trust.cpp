#include "win32_trust.h"

#include <aclapi.h>

#include <array>
#include <cstring>

namespace runsupport::win32 {
namespace {

// The fields of a reparse point's data, as FSCTL_GET_REPARSE_POINT lays
// them out: the tag, the length of what follows the 8-byte header, and for
// the two kinds of link the offsets and lengths (in bytes, from the start
// of the names) of the substitute and print names. A symbolic link has a
// word of flags before its names; a junction has not.
constexpr std::size_t HeaderSize = 8;
constexpr std::size_t NameFieldsSize = 8;
constexpr std::size_t LinkFlagsSize = 4;
constexpr std::uint32_t RelativeLinkFlag = 1;  // SYMLINK_FLAG_RELATIVE

template <typename Word>
Word wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    Word w{};
    std::memcpy(&w, bytes.data() + at, sizeof w);
    return w;
}

}  // namespace

bool isTrustedOwner(PSID owner, PSID user) {
    if (owner == nullptr || ::IsValidSid(owner) == 0) return false;
    if (user != nullptr && ::IsValidSid(user) != 0 && ::EqualSid(owner, user) != 0) return true;
    return ::IsWellKnownSid(owner, WinLocalSystemSid) != 0 ||
           ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0;
}

namespace {

// TOKEN_USER and the SID it points to, in one block that lasts the run,
// aligned as the TOKEN_USER that the system writes at its start.
alignas(
    TOKEN_USER) std::array<std::uint8_t, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> userBlock{};
PSID userSid = nullptr;

// Reads the user of the process token into userBlock; the error of the
// call that failed when it cannot.
DWORD readRunningUser() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0)
        return ::GetLastError();
    DWORD size = 0;
    const bool read = ::GetTokenInformation(token, TokenUser, userBlock.data(),
                                            static_cast<DWORD>(userBlock.size()), &size) != 0;
    const DWORD error = read ? NO_ERROR : ::GetLastError();
    ::CloseHandle(token);
    if (!read) return error;
    TOKEN_USER tokenUser{};
    std::memcpy(&tokenUser, userBlock.data(), sizeof tokenUser);
    userSid = tokenUser.User.Sid;
    return NO_ERROR;
}

// What a call that failed for want of memory gives, as DOS names it.
bool isOutOfMemory(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// The running user known in userSid: read once it can be, since a failure
// is no answer for the rest of the run; the error of that read when it
// fails.
DWORD knowRunningUser() { return userSid != nullptr ? NO_ERROR : readRunningUser(); }

}  // namespace

PSID runningUser() {
    knowRunningUser();
    return userSid;
}

DWORD ownerCheck(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr, &descriptor);
    DWORD verdict = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS) {
        const DWORD userError = knowRunningUser();
        if (isTrustedOwner(owner, userSid)) {
            verdict = NO_ERROR;
        } else if (isOutOfMemory(userError)) {
            verdict = ERROR_NOT_ENOUGH_MEMORY;  // who runs is not known: no answer
        }
    } else if (isOutOfMemory(error)) {
        verdict = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (descriptor != nullptr) ::LocalFree(descriptor);
    return verdict;
}

std::optional<LinkTarget> linkTargetOf(std::span<const std::uint8_t> reparseData) {
    if (reparseData.size() < HeaderSize + NameFieldsSize) return std::nullopt;
    const auto tag = wordAt<std::uint32_t>(reparseData, 0);
    const std::size_t dataLength = wordAt<std::uint16_t>(reparseData, 4);
    if (HeaderSize + dataLength > reparseData.size()) return std::nullopt;
    std::size_t names = HeaderSize + NameFieldsSize;
    LinkTarget target;
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        if (dataLength < NameFieldsSize + LinkFlagsSize) return std::nullopt;
        target.relative = (wordAt<std::uint32_t>(reparseData, HeaderSize + NameFieldsSize) &
                           RelativeLinkFlag) != 0;
        names += LinkFlagsSize;
    } else if (tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::nullopt;
    }
    const std::size_t offset = wordAt<std::uint16_t>(reparseData, HeaderSize);
    const std::size_t length = wordAt<std::uint16_t>(reparseData, HeaderSize + 2);
    const std::size_t end = HeaderSize + dataLength;
    if (length == 0 || length % sizeof(wchar_t) != 0 || names + offset + length > end)
        return std::nullopt;
    target.path.resize(length / sizeof(wchar_t));
    std::memcpy(target.path.data(), reparseData.data() + names + offset, length);
    // A NUL ends the name that CreateFileW is given: what is opened would
    // not be what was checked. No name of a file system holds one.
    if (target.path.find(L'\0') != std::wstring::npos) return std::nullopt;
    if (!target.relative && !target.path.starts_with(L"\\??\\")) return std::nullopt;
    return target;
}

}  // namespace runsupport::win32

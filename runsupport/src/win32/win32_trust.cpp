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

namespace {

// TOKEN_USER and the SID it points to, in one block that lasts the run,
// aligned as the TOKEN_USER that the system writes at its start.
alignas(
    TOKEN_USER) std::array<std::uint8_t, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> userBlock{};
PSID userSid = nullptr;
std::optional<Runner> runner;

// What a call that failed for want of memory gives, as DOS names it.
bool isOutOfMemory(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// Reads the user of the process token into userBlock, and whether the
// token is elevated, into `runner`; the error of the call that failed when
// it cannot.
DWORD readRunner() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0)
        return ::GetLastError();
    DWORD size = 0;
    const bool read = ::GetTokenInformation(token, TokenUser, userBlock.data(),
                                            static_cast<DWORD>(userBlock.size()), &size) != 0;
    DWORD error = read ? NO_ERROR : ::GetLastError();
    TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeFull;
    if (read && ::GetTokenInformation(token, TokenElevationType, &elevation, sizeof elevation,
                                      &size) == 0) {
        error = ::GetLastError();
        elevation = TokenElevationTypeFull;  // not known: the plain user SID is not the runner's
    }
    ::CloseHandle(token);
    if (!read || isOutOfMemory(error)) return error;
    TOKEN_USER tokenUser{};
    std::memcpy(&tokenUser, userBlock.data(), sizeof tokenUser);
    userSid = tokenUser.User.Sid;
    runner.emplace(userSid, elevation == TokenElevationTypeFull);
    return NO_ERROR;
}

}  // namespace

// Read once they can be, since a failure is no answer for the rest of the
// run.
const Runner* theRunner(DWORD& error) {
    error = runner ? NO_ERROR : readRunner();
    return runner ? &*runner : nullptr;
}

PSID runningUser() {
    DWORD error = NO_ERROR;
    theRunner(error);
    return userSid;
}

DWORD grantsOfHandle(HANDLE handle, Grants& out) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(
        handle, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        nullptr, nullptr, nullptr, nullptr, &descriptor);
    out = error == ERROR_SUCCESS ? grantsOf(descriptor) : Grants{};
    if (descriptor != nullptr) ::LocalFree(descriptor);
    return isOutOfMemory(error) ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

bool isGroupAccount(PSID sid) {
    std::array<wchar_t, 256> name{};
    std::array<wchar_t, 256> domain{};
    auto nameSize = static_cast<DWORD>(name.size());
    auto domainSize = static_cast<DWORD>(domain.size());
    SID_NAME_USE use = SidTypeUnknown;
    if (::LookupAccountSidW(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize,
                            &use) == 0)
        return false;
    return use == SidTypeGroup || use == SidTypeAlias || use == SidTypeWellKnownGroup;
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

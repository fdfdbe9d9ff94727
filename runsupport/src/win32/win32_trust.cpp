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

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

void UniqueHandle::reset(HANDLE handle) {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
}

bool isTrustedOwner(PSID owner, PSID user) {
    if (owner == nullptr || ::IsValidSid(owner) == 0) return false;
    if (user != nullptr && ::IsValidSid(user) != 0 && ::EqualSid(owner, user) != 0) return true;
    return ::IsWellKnownSid(owner, WinLocalSystemSid) != 0 ||
           ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0;
}

PSID runningUser() {
    // TOKEN_USER and the SID it points to, in one block that lasts the run.
    static std::array<std::uint8_t, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> block{};
    static const PSID user = [] {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return PSID{};
        DWORD size = 0;
        const bool read = ::GetTokenInformation(token, TokenUser, block.data(),
                                                static_cast<DWORD>(block.size()), &size) != 0;
        ::CloseHandle(token);
        if (!read) return PSID{};
        TOKEN_USER tokenUser{};
        std::memcpy(&tokenUser, block.data(), sizeof tokenUser);
        return tokenUser.User.Sid;
    }();
    return user;
}

bool ownedByUserOrSystem(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr, &descriptor);
    const bool trusted = error == ERROR_SUCCESS && isTrustedOwner(owner, runningUser());
    if (descriptor != nullptr) ::LocalFree(descriptor);
    return trusted;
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

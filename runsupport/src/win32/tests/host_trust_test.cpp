// The trust rule of the Windows host: whose links and directories a path
// may lead through, and where a link leads.
//
// Wine 8.0 makes no reparse point: CreateSymbolicLinkW reports success and
// makes nothing, FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED,
// "mklink /J" fails, and a Unix symbolic link is followed without ever
// showing as a reparse point. Under Wine a link of another account is
// therefore tested through its parts (the owner decision, the reading of a
// link's target), and the test of a junction skips, saying so. Wine does
// show the Unix owner of a file (another Unix user as S-1-5-7), which is
// how a directory of another account is made here.

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "win32_api.h"
#include "win32_host.h"
#include "win32_paths.h"
#include "win32_trust.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;
using runsupport::DosResult;
using runsupport::win32::linkTargetOf;
using runsupport::win32::Win32Host;
namespace access = runsupport::dos_access;

constexpr std::uint8_t InputDenyWrite = access::Read | access::DenyWrite;
constexpr std::uint8_t ProbeDenyNone = access::Read | access::DenyNone;
constexpr std::uint8_t ExclusiveReadWrite = access::ReadWrite | access::DenyAll;

// A SID made from its text, freed when the object goes away.
class Sid {
public:
    explicit Sid(const char* text) {
        if (text != nullptr) {
            EXPECT_TRUE(::ConvertStringSidToSidA(text, &sid_)) << text;
        }
    }
    ~Sid() {
        if (sid_ != nullptr) ::LocalFree(sid_);
    }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    [[nodiscard]] PSID get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

TEST(TrustedOwner, TheRunningUserIsTheTokenUser) {
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<std::uint8_t> block(256);
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, block.data(),
                                      static_cast<DWORD>(block.size()), &size));
    ::CloseHandle(token);
    TOKEN_USER user{};
    std::memcpy(&user, block.data(), sizeof user);
    ASSERT_NE(runsupport::win32::runningUser(), nullptr);
    EXPECT_TRUE(::EqualSid(runsupport::win32::runningUser(), user.User.Sid));
}

// The bytes FSCTL_GET_REPARSE_POINT gives for a link: the header, the
// offsets and lengths of the two names, the flags of a symbolic link, and
// the names themselves, substitute name first.
std::vector<std::uint8_t> reparseData(std::uint32_t tag, const std::wstring& substitute,
                                      std::uint32_t flags = 0) {
    const bool symbolic = tag == IO_REPARSE_TAG_SYMLINK;
    const auto nameBytes = static_cast<std::uint16_t>(substitute.size() * sizeof(wchar_t));
    std::vector<std::uint8_t> data(8);
    auto putWord = [&data](auto word) {
        const std::size_t at = data.size();
        data.resize(at + sizeof word);
        std::memcpy(data.data() + at, &word, sizeof word);
    };
    const std::uint16_t fields[] = {0, nameBytes, nameBytes, 0};  // substitute, then print
    for (const std::uint16_t f : fields) putWord(f);
    if (symbolic) putWord(flags);
    const std::size_t names = data.size();
    data.resize(names + nameBytes);
    std::memcpy(data.data() + names, substitute.data(), nameBytes);
    const auto length = static_cast<std::uint16_t>(data.size() - 8);
    std::memcpy(data.data(), &tag, sizeof tag);
    std::memcpy(data.data() + 4, &length, sizeof length);
    return data;
}

TEST(LinkTarget, IsTheSubstituteNameOfASymbolicLinkOrJunction) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
        std::optional<std::wstring> path;
        bool relative;
    } cases[] = {
        {"junction", reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\C:\\lists"),
         L"\\??\\C:\\lists", false},
        {"absolute link", reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\D:\\x\\y"), L"\\??\\D:\\x\\y",
         false},
        {"relative link", reparseData(IO_REPARSE_TAG_SYMLINK, L"..\\lists\\abc", 1),
         L"..\\lists\\abc", true},
        // What cannot be followed for sure is not followed.
        {"absolute link without the NT prefix", reparseData(IO_REPARSE_TAG_SYMLINK, L"C:\\x"),
         std::nullopt, false},
        {"another kind of reparse point", reparseData(0xA000001Du, L"\\??\\C:\\x"), std::nullopt,
         false},
        {"empty name", reparseData(IO_REPARSE_TAG_MOUNT_POINT, L""), std::nullopt, false},
        // Windows would stop the name at the NUL: the walk would check
        // one name and open another.
        {"NUL inside the name",
         reparseData(IO_REPARSE_TAG_MOUNT_POINT, std::wstring(L"\\??\\C:\\lists") + L'\0' + L"\\x"),
         std::nullopt, false},
        {"only a header", std::vector<std::uint8_t>(8), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = linkTargetOf(c.data);
        ASSERT_EQ(target.has_value(), c.path.has_value());
        if (!target) continue;
        EXPECT_EQ(target->path, *c.path);
        EXPECT_EQ(target->relative, c.relative);
    }
}

TEST(LinkTarget, NamesOutsideTheBytesAreNotRead) {
    std::vector<std::uint8_t> data = reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\C:\\lists");
    // A data length past the end of what was read.
    std::vector<std::uint8_t> cut(data.begin(), data.end() - 2);
    EXPECT_FALSE(linkTargetOf(cut).has_value());
    // A name length past the data length.
    const std::uint16_t tooLong = 0x400;
    std::memcpy(data.data() + 10, &tooLong, sizeof tooLong);
    EXPECT_FALSE(linkTargetOf(data).has_value());
}

TEST(LinkTarget, AnAbsoluteTargetStartsAtADriveAShareOrAVolume) {
    const struct {
        std::wstring_view target;
        std::optional<std::wstring> root;
        std::wstring rest;
    } cases[] = {
        {L"\\??\\C:\\lists\\abc", L"\\\\?\\C:\\", L"lists\\abc"},
        {L"\\??\\d:\\", L"\\\\?\\d:\\", L""},
        {L"\\??\\UNC\\server\\share\\lists", L"\\\\?\\UNC\\server\\share\\", L"lists"},
        {L"\\??\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\", L""},
        {L"\\??\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\x",
         L"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\", L"x"},
        // Roots the host does not know, and names that are no root at all.
        {L"\\??\\UNC\\server", std::nullopt, L""},
        {L"\\??\\UNC\\\\share", std::nullopt, L""},
        {L"\\??\\NUL", std::nullopt, L""},
        {L"\\??\\1:\\x", std::nullopt, L""},
        {L"\\??\\C:x", std::nullopt, L""},
        {L"\\Device\\HarddiskVolume1\\x", std::nullopt, L""},
        {L"C:\\x", std::nullopt, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target.begin(), c.target.end()));
        const auto rooted = runsupport::win32::rootOfLinkTarget(c.target);
        ASSERT_EQ(rooted.has_value(), c.root.has_value());
        if (!rooted) continue;
        EXPECT_EQ(rooted->root, *c.root);
        EXPECT_EQ(rooted->rest, c.rest);
    }
}

TEST(DosDeviceName, IsTheNameOfADeviceWithOrWithoutAnExtension) {
    for (const wchar_t* device : {L"NUL", L"nul.", L"nul.txt", L"Con", L"AUX", L"prn", L"COM1",
                                  L"lpt9", L"CONOUT$", L"NUL .x"}) {
        EXPECT_TRUE(runsupport::win32::isDosDeviceName(device)) << device;
    }
    for (const wchar_t* name :
         {L"nula", L"kestavl.nul", L"COM0", L"COM10", L"LPT", L"flist.", L"x"}) {
        EXPECT_FALSE(runsupport::win32::isDosDeviceName(name)) << name;
    }
}

// The entry itself, a link or junction included.
constexpr DWORD OwnFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// The owner of `path` as text; "" when it cannot be read.
std::string ownerOf(const fs::path& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, OwnFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::string text;
    LPSTR s = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &sd) == ERROR_SUCCESS &&
        owner != nullptr && ::ConvertSidToStringSidA(owner, &s)) {
        text = s;
        ::LocalFree(s);
    }
    if (sd != nullptr) ::LocalFree(sd);
    ::CloseHandle(h);
    return text;
}

std::string runningUserText() {
    LPSTR s = nullptr;
    if (!::ConvertSidToStringSidA(runsupport::win32::runningUser(), &s)) return "";
    std::string text = s;
    ::LocalFree(s);
    return text;
}

// Whether `path` now belongs to an account that is not trusted: not the
// running user, SYSTEM or the Administrators.
bool ownedByAnotherAccount(const fs::path& path) {
    const std::string owner = ownerOf(path);
    return !owner.empty() && owner != runningUserText() && owner != "S-1-5-18" &&
           owner != "S-1-5-32-544";
}

// Gives `path` to another account. Windows sets the owner for a user who
// holds the right to restore files; Wine keeps no owner but the Unix one,
// which the Unix chown that Wine starts gives to uid 65534 (as root).
bool giveToAnotherAccount(const fs::path& path) {
    const Sid users("S-1-5-32-545");
    const HANDLE h = ::CreateFileW(path.c_str(), WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, OwnFlags, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users.get(), nullptr,
                          nullptr, nullptr);
        ::CloseHandle(h);
    }
    if (ownedByAnotherAccount(path)) return true;
    // Wine alone has this call, which gives the Unix name of a file.
    using UnixNameCall = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixNameCall>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const wchar_t* chown = L"Z:\\usr\\bin\\chown";
    if (unixName == nullptr || ::GetFileAttributesW(chown) == INVALID_FILE_ATTRIBUTES) return false;
    char* name = unixName(fs::absolute(path).c_str());
    if (name == nullptr) return false;
    std::wstring command = L"chown -h 65534 \"" + fs::path(name).wstring() + L"\"";
    ::HeapFree(::GetProcessHeap(), 0, name);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(chown, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &start, &process))
        return false;
    // Wine does not wait for a Unix process to end: the owner is looked
    // at until it changes, for ten seconds at most.
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int tries = 0; tries < 1000; ++tries) {
        if (ownedByAnotherAccount(path)) return true;
        ::Sleep(10);
    }
    return false;
}

class HostTrustTest : public ::testing::Test {
protected:
    static std::string dos(const std::string& name) { return "c:" + name; }

    kestav::testing::ScratchDirectory scratch_;
    Win32Host host{std::span<const std::uint8_t>{}};
};

TEST_F(HostTrustTest, ADirectoryOfAnotherAccountOnTheWayIsRefusedOnBothSides) {
    fs::create_directories("own\\kestavl.a");
    fs::create_directory("kestavl.a");
    putText("kestavl.a\\b", "old");
    putText("own\\kestavl.a\\b", "old");
    if (!giveToAnotherAccount("kestavl.a") || !giveToAnotherAccount("own\\kestavl.a"))
        GTEST_SKIP() << "no way here to give a directory another owner (Wine not run as root?)";

    // A slash parts the names as a backslash does, for DOS and for Windows.
    for (const std::string base :
         {"kestavl.a\\", "own\\kestavl.a\\", "kestavl.a/", "own/kestavl.a/", "own\\kestavl.a/"}) {
        SCOPED_TRACE(base);
        const struct {
            const char* what;
            DosResult result;
        } cases[] = {
            // The output side: KESTAV0 and KESTAV1 report "37".
            {"look", host.open(dos(base + "b").c_str(), ProbeDenyNone)},
            {"hold", host.open(dos(base + "b").c_str(), ExclusiveReadWrite)},
            {"create", host.create(dos(base + "b").c_str())},
            {"create new", host.create(dos(base + "new").c_str())},
            {"create only new", host.createNew(dos(base + "newer").c_str())},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_TRUE(c.result.failed());
            EXPECT_EQ(c.result.error, 5);
        }
        // The input side: a general failure, never the 5 that KESTAV1
        // takes for "no scan file".
        EXPECT_EQ(host.open(dos(base + "b").c_str(), InputDenyWrite).error, 31);
        EXPECT_EQ(textOf(base + "b"), "old");
        EXPECT_FALSE(fs::exists(base + "new"));
        EXPECT_FALSE(fs::exists(base + "newer"));
    }
    // Its name alone is no directory entered: it is refused as a directory.
    EXPECT_EQ(host.open(dos("kestavl.a").c_str(), InputDenyWrite).error, 5);
}

TEST_F(HostTrustTest, DirectoriesOfTheRunningUserAreEntered) {
    fs::create_directories("kestavl.a\\deeper");
    putText("flist.wrk", "scan");
    const struct {
        std::string dosName;
        std::string file;
    } cases[] = {
        {"kestavl.a\\b", "kestavl.a\\b"},
        {"kestavl.\\b.", "kestavl\\b"},  // full stops dropped as DOS drops them
        {"KESTAVL.A\\DEEPER\\C", "kestavl.a\\deeper\\c"},
        {"kestavl.a\\..\\d", "d"},
    };
    fs::create_directory("kestavl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dosName);
        const DosResult made = host.create(dos(c.dosName).c_str());
        ASSERT_FALSE(made.failed()) << "DOS error " << made.error;
        const std::uint8_t text[] = {'n', 'e', 'w'};
        EXPECT_EQ(host.write(made.value, text, 3).value, 3);
        EXPECT_FALSE(host.close(made.value).failed());
        EXPECT_EQ(textOf(c.file), "new");
        const DosResult again = host.open(dos(c.dosName).c_str(), InputDenyWrite);
        ASSERT_FALSE(again.failed()) << "DOS error " << again.error;
        EXPECT_FALSE(host.close(again.value).failed());
    }
    // A file where a directory should be is no directory on the way.
    EXPECT_EQ(host.open(dos("flist.wrk\\x").c_str(), InputDenyWrite).error, 3);
    EXPECT_EQ(host.create(dos("kestavl.a\\\\x").c_str()).error, 3);
}

// Whether the current folder is shared for this run, as the host classes it.
bool currentFolderIsShared() {
    const HANDLE h =
        ::CreateFileW(L".", READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, OwnFlags, nullptr);
    runsupport::win32::Grants grants;
    runsupport::win32::grantsOfHandle(h, grants);
    ::CloseHandle(h);
    DWORD error = NO_ERROR;
    const auto* runner = runsupport::win32::theRunner(error);
    return runner != nullptr &&
           runsupport::win32::folderTier(grants, *runner, &runsupport::win32::isGroupAccount) ==
               runsupport::win32::Tier::Shared;
}

// In a shared folder (under Wine, whose token is elevated, the test's own
// folder is: its owner is the plain user SID) a file is used in place only
// with one name, and on the input side only the folder owner's.
TEST_F(HostTrustTest, InASharedFolderAFileWithTwoNamesOrOfAThirdIsRefused) {
    if (!currentFolderIsShared()) GTEST_SKIP() << "the test's folder is not shared for this run";
    putText("own.wrk", "scan");
    putText("payroll.wrk", "secret");
    putText("other.wrk", "theirs");
    ASSERT_TRUE(::CreateHardLinkW(L"flistabc.wrk", L"payroll.wrk", nullptr));
    const bool given = giveToAnotherAccount("other.wrk");
    const struct {
        const char* name;
        bool usable;
    } cases[] = {{"own.wrk", true}, {"flistabc.wrk", false}, {"payroll.wrk", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint8_t access : {InputDenyWrite, ProbeDenyNone}) {
            const DosResult opened = host.open(dos(c.name).c_str(), access);
            if (c.usable) {
                ASSERT_FALSE(opened.failed()) << "DOS error " << opened.error;
                EXPECT_FALSE(host.close(opened.value).failed());
            } else {
                EXPECT_EQ(opened.error, access == InputDenyWrite ? 31 : 5);
            }
        }
    }
    EXPECT_EQ(host.create(dos("flistabc.wrk").c_str()).error, 5);
    EXPECT_EQ(textOf("payroll.wrk"), "secret");
    if (!given) GTEST_SKIP() << "no way here to give a file another owner";
    EXPECT_EQ(host.open(dos("other.wrk").c_str(), InputDenyWrite).error, 31);
    EXPECT_EQ(host.create(dos("other.wrk").c_str()).error, 5);
    EXPECT_EQ(textOf("other.wrk"), "theirs");
}

// A device name alone is the device; after folders, they are walked first.
TEST_F(HostTrustTest, ADeviceNameAfterFoldersIsWalkedLikeAnyName) {
    fs::create_directory("own");
    fs::create_directory("theirs");
    for (const char* name : {"nul", "own\\nul.txt"}) {
        SCOPED_TRACE(name);
        const DosResult opened = host.create(dos(name).c_str());
        ASSERT_FALSE(opened.failed()) << "DOS error " << opened.error;
        const std::uint8_t text[] = {'x'};
        EXPECT_EQ(host.write(opened.value, text, 1).value, 1);
        EXPECT_FALSE(host.close(opened.value).failed());
    }
    EXPECT_EQ(host.create(dos("missing\\nul").c_str()).error, 3);
    if (!giveToAnotherAccount("theirs"))
        GTEST_SKIP() << "no way here to give a folder another owner";
    EXPECT_EQ(host.create(dos("theirs\\nul").c_str()).error, 5);
    EXPECT_EQ(host.open(dos("theirs\\nul").c_str(), InputDenyWrite).error, 31);
}

// Puts `replacement` in the place of the system call `original` in the
// program's import table, through which the host (linked into the
// program) calls it, for as long as the object lives.
class SwappedCall {
public:
    SwappedCall(const wchar_t* dll, const char* name, void* replacement) {
        const auto original = reinterpret_cast<ULONG_PTR>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(dll), name)));
        auto* base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
        IMAGE_DOS_HEADER dos{};
        std::memcpy(&dos, base, sizeof dos);
        IMAGE_NT_HEADERS nt{};
        std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
        const DWORD imports =
            nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
        for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports);
             original != 0 && d->Name != 0; ++d) {
            for (auto* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
                 t->u1.Function != 0; ++t) {
                if (t->u1.Function == original) slot_ = &t->u1.Function;
            }
        }
        if (slot_ == nullptr) return;
        original_ = *slot_;
        put(reinterpret_cast<ULONG_PTR>(replacement));
    }
    ~SwappedCall() {
        if (slot_ != nullptr) put(original_);
    }
    SwappedCall(const SwappedCall&) = delete;
    SwappedCall& operator=(const SwappedCall&) = delete;
    [[nodiscard]] bool swapped() const { return slot_ != nullptr; }

private:
    void put(ULONG_PTR value) {
        DWORD was = 0;
        ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
        *slot_ = value;
        ::VirtualProtect(slot_, sizeof *slot_, was, &was);
    }
    ULONG_PTR* slot_ = nullptr;
    ULONG_PTR original_ = 0;
};

DWORD WINAPI securityInfoWithoutMemory(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*,
                                       PACL*, PACL*, PSECURITY_DESCRIPTOR*) {
    return ERROR_NOT_ENOUGH_MEMORY;
}

BOOL WINAPI tokenInformationWithoutMemory(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

// A check of an owner that fails for want of memory fails the open with
// DOS error 8: never the refusal (5) that KESTAV1 takes for "no scan
// file", and not held against the rest of the run.
TEST_F(HostTrustTest, AnOwnerThatNoMemoryLetsBeReadFailsTheOpen) {
    fs::create_directory("flista");
    putText("flista\\b.wrk", "scan");
    const struct {
        const char* what;
        const wchar_t* dll;
        const char* call;
        void* replacement;
    } cases[] = {
        {"the token's user", L"advapi32.dll", "GetTokenInformation",
         reinterpret_cast<void*>(&tokenInformationWithoutMemory)},
        {"the directory's owner", L"advapi32.dll", "GetSecurityInfo",
         reinterpret_cast<void*>(&securityInfoWithoutMemory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const SwappedCall failing(c.dll, c.call, c.replacement);
            ASSERT_TRUE(failing.swapped()) << c.call << " is not in the import table";
            EXPECT_EQ(host.open(dos("flista\\b.wrk").c_str(), InputDenyWrite).error, 8);
            EXPECT_EQ(host.create(dos("flista\\c").c_str()).error, 8);
        }
        const DosResult again = host.open(dos("flista\\b.wrk").c_str(), InputDenyWrite);
        ASSERT_FALSE(again.failed()) << "DOS error " << again.error;
        EXPECT_FALSE(host.close(again.value).failed());
    }
    EXPECT_FALSE(fs::exists("flista\\c"));
}

// Makes `junction`, an empty directory, a junction to the directory
// `target`; false where the system makes none (Wine).
bool makeJunction(const fs::path& junction, const fs::path& target) {
    fs::create_directory(junction);
    const HANDLE h =
        ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    std::vector<std::uint8_t> data = reparseData(IO_REPARSE_TAG_MOUNT_POINT, substitute);
    // A junction holds a print name too, here empty, after a NUL.
    data.resize(data.size() + 4, 0);
    const auto length = static_cast<std::uint16_t>(data.size() - 8);
    std::memcpy(data.data() + 4, &length, sizeof length);
    const std::uint16_t printOffset = static_cast<std::uint16_t>(substitute.size() * 2 + 2);
    const std::uint16_t noLength = 0;
    std::memcpy(data.data() + 12, &printOffset, sizeof printOffset);
    std::memcpy(data.data() + 14, &noLength, sizeof noLength);
    DWORD returned = 0;
    const bool made =
        ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                          nullptr, 0, &returned, nullptr) != 0;
    ::CloseHandle(h);
    return made;
}

TEST_F(HostTrustTest, AJunctionIsFollowedOnlyWhenItsOwnerIsTrusted) {
    fs::create_directory("lists");
    if (!makeJunction("kestavl.a", "lists"))
        GTEST_SKIP() << "this system makes no junction (Wine 8.0 answers ERROR_NOT_SUPPORTED)";
    const DosResult made = host.create(dos("kestavl.a\\b").c_str());
    ASSERT_FALSE(made.failed()) << "DOS error " << made.error;
    EXPECT_FALSE(host.close(made.value).failed());
    EXPECT_TRUE(fs::exists("lists\\b"));

    if (!giveToAnotherAccount("kestavl.a"))
        GTEST_SKIP() << "no way here to give a junction another owner";
    EXPECT_EQ(host.create(dos("kestavl.a\\c").c_str()).error, 5);
    EXPECT_EQ(host.open(dos("kestavl.a\\b").c_str(), InputDenyWrite).error, 5);
    EXPECT_FALSE(fs::exists("lists\\c"));
}

}  // namespace
}  // namespace kestav::testing

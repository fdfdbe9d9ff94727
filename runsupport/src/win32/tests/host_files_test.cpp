// The file services of the Windows host on a real disk: each test works in
// a fresh directory that is the current directory while it runs. Two hosts
// in one process stand for two runs, since Windows applies sharing modes
// between handles.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "win32_api.h"
#include "win32_host.h"

namespace kestav::testing {
namespace {

namespace fs = std::filesystem;
using runsupport::DosHandle;
using runsupport::DosResult;
using runsupport::DosStamp;
using runsupport::win32::Win32Host;
namespace access = runsupport::dos_access;

// The low digit of the access byte says what the caller wants to do, the high digit what others
// may do meanwhile.
constexpr std::uint8_t InputDenyWrite = access::Read | access::DenyWrite;         // 20h
constexpr std::uint8_t ProbeDenyNone = access::Read | access::DenyNone;           // 40h
constexpr std::uint8_t ExclusiveReadWrite = access::ReadWrite | access::DenyAll;  // 12h

class HostFilesTest : public ::testing::Test {
protected:
    // The DOS path of `name` in the current directory, as name parsing
    // builds it: the current drive's letter in lower case and a colon.
    std::string dos(const std::string& name) {
        // The host gives the drive as a capital letter, so 'C' becomes 'c' and "x.wrk" becomes
        // "c:x.wrk".
        const char drive = static_cast<char>(host.currentDrive() - 'A' + 'a');
        return std::string{drive, ':'} + name;
    }

    // Records a failed call but cannot stop the test, so the value returned after a failure is no
    // usable handle.
    static DosHandle opened(const DosResult& result) {
        EXPECT_FALSE(result.failed()) << "DOS error " << result.error;
        return result.value;
    }

    // Makes a single read of at most `count` bytes from the current position and returns just the
    // bytes delivered. An empty string therefore means the end of the data, and each call moves
    // the position on.
    std::string readAll(Win32Host& h, DosHandle handle, std::uint16_t count) {
        std::vector<std::uint8_t> buffer(count);
        const DosResult got = h.read(handle, buffer.data(), count);
        EXPECT_FALSE(got.failed()) << "DOS error " << got.error;
        return std::string(buffer.begin(), buffer.begin() + got.value);
    }

    // The hosts go first, closing what the test left open, so that the
    // directory can be removed.
    ScratchDirectory scratch_;
    // Members are destroyed in reverse order, so both hosts must stay declared below scratch_. A
    // handle has to be used and closed through the host that opened it.
    Win32Host host{std::span<const std::uint8_t>{}};
    Win32Host otherRun{std::span<const std::uint8_t>{}};
};

TEST_F(HostFilesTest, CurrentDriveIsTheDriveOfTheCurrentDirectory) {
    const std::wstring here = fs::current_path().wstring();
    ASSERT_GE(here.size(), 2u);
    // A current directory on a network share has no drive letter; the test stops here instead of
    // comparing a backslash.
    ASSERT_EQ(here[1], L':');
    EXPECT_EQ(host.currentDrive(), static_cast<std::uint8_t>(std::towupper(here[0])));
}

TEST_F(HostFilesTest, FailedOpensGiveTheDosErrorNumbers) {
    fs::create_directory("sub");
    putText("there.wrk", "x");
    // The calls in the braces run from top to bottom while the table is built, before the loop
    // looks at any result. The row with access 0x03 has to stay last, because the check of
    // extendedError below expects its 12.
    const struct {
        DosResult result;
        runsupport::DosError error;
    } cases[] = {
        {host.open(dos("missing.wrk").c_str(), InputDenyWrite), 2},
        {host.open(dos("nodir\\x.wrk").c_str(), InputDenyWrite), 3},
        {host.create(dos("nodir\\kestavl.abc").c_str()), 3},
        {host.open(dos("sub").c_str(), InputDenyWrite), 5},
        {host.open(dos("sub.").c_str(), ExclusiveReadWrite), 5},
        {host.create(dos("sub").c_str()), 5},
        {host.createNew(dos("there.wrk").c_str()), 80},
        {host.open(dos("there.wrk").c_str(), 0x03), 12},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.result.failed());
        EXPECT_EQ(c.result.error, c.error);
    }
    EXPECT_EQ(host.extendedError(), 12);
    // Neither the refused createNew nor the open with a bad access code has touched the file.
    EXPECT_EQ(textOf("there.wrk"), "x");
}

TEST_F(HostFilesTest, ReadOnlyFileRefusesWriteAccessOnly) {
    putText("kestavl.abc", "old");
    // Has to succeed before going on: without the attribute the create below would empty the file
    // instead of being refused.
    ASSERT_TRUE(::SetFileAttributesW(L"kestavl.abc", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(host.open(dos("kestavl.abc").c_str(), ExclusiveReadWrite).error, 5);
    EXPECT_EQ(host.create(dos("kestavl.abc").c_str()).error, 5);
    const DosHandle reading = opened(host.open(dos("kestavl.abc").c_str(), InputDenyWrite));
    EXPECT_EQ(readAll(host, reading, 10), "old");
    EXPECT_EQ(textOf("kestavl.abc"), "old");
}

TEST_F(HostFilesTest, CreateEmptiesTheFileAndCreateNewMakesOne) {
    putText("kestavl.abc", "a longer old list");
    const DosHandle created = opened(host.create(dos("kestavl.abc").c_str()));
    // Checked while the handle is still open: the create itself empties the file, not the first
    // write or the close.
    EXPECT_EQ(fs::file_size("kestavl.abc"), 0u);
    const std::string text = "new";
    EXPECT_EQ(host.write(created, reinterpret_cast<const std::uint8_t*>(text.data()), 3).value, 3);
    EXPECT_FALSE(host.close(created).failed());
    // The old text had 17 characters; any of them left behind would follow the "new".
    EXPECT_EQ(textOf("kestavl.abc"), "new");

    const DosHandle fresh = opened(host.createNew(dos("KESTAVL.XYZ").c_str()));
    EXPECT_FALSE(host.close(fresh).failed());
    // Looked up in lower case though created in capitals, since Windows file names ignore case by
    // default.
    EXPECT_TRUE(fs::exists("kestavl.xyz"));
    EXPECT_EQ(fs::file_size("kestavl.xyz"), 0u);
    // A trailing full stop names the file without an extension.
    const DosHandle plain = opened(host.create(dos("flist.").c_str()));
    EXPECT_FALSE(host.close(plain).failed());
    EXPECT_TRUE(fs::exists("flist"));
}

TEST_F(HostFilesTest, AFileOneRunHoldsIsNeverEmptiedByAnother) {
    putText("flistabc.wrk", "scan records");
    const DosHandle scanning = opened(otherRun.open(dos("flistabc.wrk").c_str(), InputDenyWrite));
    // Deny-write input lets others read, but not write or empty it.
    const DosHandle alsoReading = opened(host.open(dos("flistabc.wrk").c_str(), InputDenyWrite));
    EXPECT_FALSE(host.close(alsoReading).failed());
    // This open denies nothing to others, yet fails: the handle of the other run already denies
    // writing, and sharing is checked in both directions.
    EXPECT_EQ(host.open(dos("flistabc.wrk").c_str(), access::Write | access::DenyNone).error, 32);
    EXPECT_EQ(host.open(dos("flistabc.wrk").c_str(), ExclusiveReadWrite).error, 32);
    // The create must be refused before it empties anything, which the comparison of the contents
    // below confirms.
    EXPECT_EQ(host.create(dos("flistabc.wrk").c_str()).error, 32);
    EXPECT_EQ(host.extendedError(), 32);
    EXPECT_EQ(textOf("flistabc.wrk"), "scan records");
    EXPECT_FALSE(otherRun.close(scanning).failed());

    // An output file is held through the handle of the create: no one else
    // may even look at it until it is closed.
    const DosHandle writing = opened(otherRun.create(dos("flistabc.wrk").c_str()));
    EXPECT_EQ(host.open(dos("flistabc.wrk").c_str(), ProbeDenyNone).error, 32);
    EXPECT_EQ(host.create(dos("flistabc.wrk").c_str()).error, 32);
    EXPECT_FALSE(otherRun.close(writing).failed());
    // The same open that gave 32 now succeeds, so the refusal came from the open handle and not
    // from the file.
    const DosHandle after = opened(host.open(dos("flistabc.wrk").c_str(), ProbeDenyNone));
    EXPECT_FALSE(host.close(after).failed());
}

TEST_F(HostFilesTest, TransfersStartWhereTheLastSeekPutThePosition) {
    putText("data.bin", "0123456789");
    const DosHandle h = opened(host.open(dos("data.bin").c_str(), ExclusiveReadWrite));
    // From 4, three bytes bring the position to 7; the request for 100 then gets the three that
    // remain, and the next one none.
    EXPECT_EQ(host.seek(h, 4).value, 4);
    EXPECT_EQ(readAll(host, h, 3), "456");
    EXPECT_EQ(readAll(host, h, 100), "789");  // the data ends: fewer bytes, no error
    EXPECT_EQ(readAll(host, h, 100), "");
    EXPECT_FALSE(host.seek(h, 0).failed());
    EXPECT_EQ(readAll(host, h, 2), "01");

    const std::string xy = "XY";
    EXPECT_FALSE(host.seek(h, 8).failed());
    EXPECT_EQ(host.write(h, reinterpret_cast<const std::uint8_t*>(xy.data()), 2).value, 2);
    // Two bytes past the end, as the write at 8 left the file 10 bytes long. The write at 12 makes
    // it 13, with zeros at 10 and 11; the expected string needs its explicit length because of
    // them.
    EXPECT_FALSE(host.seek(h, 12).failed());
    EXPECT_EQ(host.write(h, reinterpret_cast<const std::uint8_t*>(xy.data()), 1).value, 1);
    EXPECT_FALSE(host.close(h).failed());
    EXPECT_EQ(textOf("data.bin"), std::string("01234567XY\0\0X", 13));
}

TEST_F(HostFilesTest, ReadsGoOnPastFourGibibytes) {
    // A sparse file whose last bytes lie beyond what 32 bits can count.
    constexpr std::uint64_t FourGibibytes = std::uint64_t{1} << 32;
    // Made with Win32 calls and not through the host, whose own positions are what this test
    // checks.
    const HANDLE file = ::CreateFileW(L"big.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    // "past" is written at 4 GiB + 8, so the file ends at 4 GiB + 12.
    end.QuadPart = static_cast<LONGLONG>(FourGibibytes + 8);
    DWORD put = 0;
    // The outcome is kept in a variable so that the handle is closed before the ASSERT can leave
    // the test.
    const bool written = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
                         ::WriteFile(file, "past", 4, &put, nullptr) && put == 4;
    ::CloseHandle(file);
    ASSERT_TRUE(written);

    const DosHandle h = opened(host.open(dos("big.bin").c_str(), InputDenyWrite));
    // The offset of a seek has 32 bits, so this one stops 8 bytes short of 4 GiB. The read of 12
    // crosses the border and ends at 4 GiB + 4; the request for 10 then gets only the 8 bytes
    // left: four zeros and "past".
    ASSERT_FALSE(host.seek(h, 0xFFFFFFF8u).failed());
    EXPECT_EQ(readAll(host, h, 12), std::string(12, '\0'));
    // The next read starts at 4 GiB + 4, not at 4.
    EXPECT_EQ(readAll(host, h, 10), std::string(4, '\0') + "past");
    EXPECT_FALSE(host.close(h).failed());
}

TEST_F(HostFilesTest, HandlesAreNumberedFromFiveAndAtMostTwentyAreOpen) {
    putText("one.wrk", "1");
    std::vector<DosHandle> handles;
    // One file can be opened twenty times over because every open denies nothing to the others.
    // The handles run from 5 to 24, and the next request gets error 4.
    for (int i = 0; i < 20; ++i)
        handles.push_back(opened(host.open(dos("one.wrk").c_str(), ProbeDenyNone)));
    EXPECT_EQ(handles.front(), 5);
    EXPECT_EQ(handles.back(), 24);
    EXPECT_EQ(host.open(dos("one.wrk").c_str(), ProbeDenyNone).error, 4);
    EXPECT_EQ(host.createNew(dos("two.wrk").c_str()).error, 4);
    EXPECT_FALSE(fs::exists("two.wrk"));  // refused before anything was created
    // Frees a number in the middle; with all others taken, the next open has to hand out 12 again.
    EXPECT_FALSE(host.close(12).failed());
    EXPECT_EQ(opened(host.open(dos("one.wrk").c_str(), ProbeDenyNone)), 12);

    std::uint8_t byte = 0;
    DosStamp stamp;
    // Error 6 for numbers just outside the range on both sides, 4 and 25, for others further off,
    // and below for a handle already closed.
    EXPECT_EQ(host.read(4, &byte, 1).error, 6);
    EXPECT_EQ(host.write(25, &byte, 1).error, 6);
    EXPECT_EQ(host.deviceInfo(0).error, 6);
    EXPECT_EQ(host.fileDateTime(30, stamp).error, 6);
    EXPECT_FALSE(host.close(5).failed());
    EXPECT_EQ(host.close(5).error, 6);
    EXPECT_EQ(host.seek(5, 0).error, 6);
}

TEST_F(HostFilesTest, NulIsACharacterDeviceAndADiskFileIsOnItsDrive) {
    // The drive and the trailing full stop do not hide the device name. Writes to it report all
    // bytes as taken, and a read is at its end at once.
    const DosHandle device = opened(host.open(dos("nul.").c_str(), ExclusiveReadWrite));
    const DosResult info = host.deviceInfo(device);
    ASSERT_FALSE(info.failed());
    EXPECT_NE(info.value & runsupport::DeviceWordIsDevice, 0);
    const std::array<std::uint8_t, 3> bytes{'a', 'b', 'c'};
    EXPECT_EQ(host.write(device, bytes.data(), 3).value, 3);
    EXPECT_EQ(readAll(host, device, 10), "");

    putText("list.txt", "x");
    const DosHandle file = opened(host.open(dos("list.txt").c_str(), InputDenyWrite));
    const DosResult disk = host.deviceInfo(file);
    ASSERT_FALSE(disk.failed());
    EXPECT_EQ(disk.value & runsupport::DeviceWordIsDevice, 0);
    // For a disk file the whole word is the drive number counted from A as 0, so 2 on drive C.
    EXPECT_EQ(disk.value, host.currentDrive() - 'A');
}

// Sets the last-write time of `file` to a local date and time.
void setLocalWriteTime(const wchar_t* file, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                       WORD second) {
    // Zeroed first, so the milliseconds are 0. The ASSERTs below leave only this helper, not the
    // test that called it.
    SYSTEMTIME when{};
    when.wYear = year;
    when.wMonth = month;
    when.wDay = day;
    when.wHour = hour;
    when.wMinute = minute;
    when.wSecond = second;
    FILETIME local{};
    FILETIME universal{};
    ASSERT_TRUE(::SystemTimeToFileTime(&when, &local));
    // SetFileTime takes universal time. The host has to convert back by the same offset for the
    // test to find its hour again.
    ASSERT_TRUE(::LocalFileTimeToFileTime(&local, &universal));
    const HANDLE h = ::CreateFileW(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // EXPECT and not ASSERT, so that a failure still reaches the CloseHandle.
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &universal));
    ::CloseHandle(h);
}

TEST_F(HostFilesTest, FileDateTimeIsTheLocalLastWriteTimeInDosForm) {
    putText("flistabc.wrk", "x");
    setLocalWriteTime(L"flistabc.wrk", 2021, 3, 4, 5, 6, 8);
    const DosHandle h = opened(host.open(dos("flistabc.wrk").c_str(), InputDenyWrite));
    DosStamp stamp;
    const DosResult got = host.fileDateTime(h, stamp);
    ASSERT_FALSE(got.failed());
    // Years count from 1980 above bit 9, months from bit 5: 41 * 512 + 3 * 32 + 4 = 21092.
    EXPECT_EQ(stamp.date, (2021 - 1980) << 9 | 3 << 5 | 4);
    // DOS keeps seconds in steps of two, so 8 is stored as 4: 5 * 2048 + 6 * 32 + 4 = 10436. An
    // odd second would not come back exactly.
    EXPECT_EQ(stamp.time, 5 << 11 | 6 << 5 | 8 / 2);

    putText("old.wrk", "x");
    setLocalWriteTime(L"old.wrk", 1975, 6, 1, 12, 0, 0);  // before DOS could count
    const DosHandle old = opened(host.open(dos("old.wrk").c_str(), InputDenyWrite));
    // Filled with other values beforehand, to show that the host writes the zeros itself. A date
    // before 1980 is no error.
    DosStamp none{0x1234, 0x5678};
    EXPECT_FALSE(host.fileDateTime(old, none).failed());
    EXPECT_EQ(none.date, 0);
    EXPECT_EQ(none.time, 0);
}

}  // namespace
}  // namespace kestav::testing

// The host as a real process meets it: the command tail from the process's
// command line, standard error, the exit status, and code offsets.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <thread>

#include "win32_api.h"
#include "win32_host.h"

namespace kestav::testing {
namespace {

using runsupport::win32::Win32Host;

struct ProbeRun {
    std::string output;
    std::string error;
    // Stays like this if the probe never started; no tail length can be mistaken for it.
    DWORD exitStatus = 0xFFFFFFFF;
};

// The probe is expected in the directory of the test program itself, whatever the current
// directory is.
std::wstring probePath() {
    std::wstring self(MAX_PATH, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(n);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"win32_host_probe.exe";
}

std::string drain(HANDLE pipe) {
    std::string bytes;
    char chunk[512];
    DWORD got = 0;
    // Goes on until the last write end of the pipe is closed, when ReadFile fails. The parent must
    // therefore close its own copies first, or this would wait for ever.
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

// Starts the probe with `commandLine` exactly as given, as a shell would.
ProbeRun runProbe(std::wstring commandLine) {
    // Makes all four pipe ends inheritable; the two read ends are then taken out again, so that
    // the probe gets only the ends it writes to.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    EXPECT_TRUE(::CreatePipe(&outRead, &outWrite, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&errRead, &errWrite, &inherit, 0));
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring program = probePath();
    // The program is named separately, so the first word of the command line is free to be any
    // text. CreateProcessW may write into the command line, hence the parameter taken by value.
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    ProbeRun run;
    EXPECT_TRUE(started) << "error " << ::GetLastError();
    if (started) {
        // Both pipes are emptied at the same time: a probe blocked on a full error pipe would
        // never finish its output, and reading one after the other could hang.
        std::thread errors([&] { run.error = drain(errRead); });
        run.output = drain(outRead);
        errors.join();
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &run.exitStatus);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return run;
}

// The length is given because the text contains a null byte, at which the string would otherwise
// end.
const std::string ProbeReport("JOV\r\n\n\x1A\x00\xFF", 9);

TEST(SystemHost, TakesTheTailRawFromTheCommandLine) {
    // In the last case a blank and 126 letters make up the limit of 127 bytes; the other 74
    // letters are dropped.
    const struct {
        std::wstring arguments;
        std::string tail;
    } cases[] = {
        {L"", ""},
        {L" ABC", " ABC"},
        {L"  XYZ   hello  \"in quotes\"  ", "  XYZ   hello  \"in quotes\"  "},
        {L"\tABC\\\"x", "\tABC\\\"x"},
        {L" " + std::wstring(200, L'k'), " " + std::string(126, 'k')},
    };
    for (const auto& c : cases) {
        // The quoted name ends at its closing quote, so the arguments follow directly and bring
        // their own leading blank.
        const ProbeRun run = runProbe(L"\"" + probePath() + L"\"" + c.arguments);
        EXPECT_EQ(run.output, c.tail);
        EXPECT_EQ(run.exitStatus, c.tail.size());
        EXPECT_EQ(run.error, ProbeReport);
    }
}

TEST(SystemHost, SkipsAnUnquotedProgramNameUpToTheFirstBlank) {
    // Only the first word is skipped, though it is not the path of the program. The rest counts 1
    // + 7 + 2 + 3 = 13 bytes, which is also the exit status.
    const ProbeRun run = runProbe(L"win32_host_probe KESTAV1  ABC");
    EXPECT_EQ(run.output, " KESTAV1  ABC");
    EXPECT_EQ(run.exitStatus, 13u);
}

TEST(Win32Host, CodeOffsetIsThePlaceInTheProgramImage) {
    Win32Host host(std::span<const std::uint8_t>{});
    const auto* image = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    // probePath serves as an address known to lie in this program's code. Its offset from the
    // image base must fall between the start of the code and the end of the image.
    const std::uint32_t offset = host.codeOffset(reinterpret_cast<const void*>(&probePath));
    EXPECT_GE(offset, headers->OptionalHeader.BaseOfCode);
    EXPECT_LT(offset, headers->OptionalHeader.SizeOfImage);
}

TEST(Win32Host, HostFileNameIsTheNameWindowsIsGiven) {
    Win32Host host(std::span<const std::uint8_t>{});
    const char here = static_cast<char>(host.currentDrive() - 'A' + 'a');
    // Any letter other than the current drive will do, since the name is only spelled and no file
    // is opened.
    const char elsewhere = here == 'q' ? 'r' : 'q';
    char name[16];
    // The current drive's current directory is the relative name alone.
    EXPECT_EQ(host.hostFileName((std::string(1, here) + ":kestavl.abc").c_str(), name, sizeof name),
              11u);
    EXPECT_STREQ(name, "kestavl.abc");
    // Another drive, and a path from a root, go to Windows as they are.
    EXPECT_EQ(
        host.hostFileName((std::string(1, elsewhere) + ":kestavl.abc").c_str(), name, sizeof name),
        13u);
    EXPECT_EQ(std::string(name), std::string(1, elsewhere) + ":kestavl.abc");
    // A buffer of 8 holds seven characters and the null, so the name is cut after "pics" and the
    // count is that of the characters stored.
    EXPECT_EQ(host.hostFileName((std::string(1, here) + ":\\pics\\kestavl.abc").c_str(), name, 8),
              7u);
    EXPECT_EQ(std::string(name), std::string(1, here) + ":\\pics");
    // With size 0 there is no room even for the null, and the count is 0.
    EXPECT_EQ(host.hostFileName("q:x", name, 0), 0u);
}

}  // namespace
}  // namespace kestav::testing

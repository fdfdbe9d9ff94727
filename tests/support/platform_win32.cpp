// The test platform on Windows: the program is started with CreateProcessW
// and a command line built as cmd.exe hands a typed line to a program (the
// program name, then the tail as it stands), its output read from pipes.

// The Windows headers as the Windows host includes them; the one home of
// what they are included with.
#include "../../runsupport/src/win32/win32_api.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform.h"

namespace kestav::testing {
namespace {

[[noreturn]] void fail(const std::string& what, DWORD error = ::GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// The build hands the tests the programs' paths as the build machine
// writes them. Under Wine that is a Unix path such as /work/b/KESTAV1.exe,
// which Wine's drive Z: (the Unix root) reaches as Z:\work\b\KESTAV1.exe.
// A path that has a drive or is a network path stays as it is.
std::wstring windowsPath(const std::filesystem::path& path) {
    std::wstring text = path.wstring();
    const bool unixAbsolute = !text.empty() && text.front() == L'/' && !text.starts_with(L"//");
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    return unixAbsolute ? L"Z:" + text : text;
}

// The tail as a typed command line carries it: the console delivers the
// characters of the OEM code page, and the program turns them back into
// those bytes.
std::wstring wideTail(std::string_view tail) {
    if (tail.empty()) return {};
    if (tail.front() != ' ' && tail.front() != '\t') {
        throw std::invalid_argument("a command tail begins with a blank or a tab");
    }
    if (tail.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a NUL byte cannot be passed on a command line");
    }
    const int size = static_cast<int>(tail.size());
    const int needed =
        ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, tail.data(), size, nullptr, 0);
    if (needed <= 0) fail("converting the command tail from the OEM code page");
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    if (::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, tail.data(), size, wide.data(),
                              needed) != needed) {
        fail("converting the command tail from the OEM code page");
    }
    return wide;
}

// One output stream of the child: a pipe whose write end the child
// inherits, and a thread that reads the other end to the end, so that a
// child writing much to both streams never blocks on a full pipe.
class Capture {
public:
    Capture() {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        if (!::CreatePipe(read_.out(), write_.out(), &inheritable, 0)) fail("CreatePipe");
        if (!::SetHandleInformation(read_.get(), HANDLE_FLAG_INHERIT, 0))
            fail("SetHandleInformation");
    }
    ~Capture() {
        write_.close();
        if (reader_.joinable()) reader_.join();
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    HANDLE childEnd() const { return write_.get(); }

    // Once the child holds its copy: from here on the pipe ends when the
    // child's copy is closed.
    void start() {
        write_.close();
        reader_ = std::thread([this] {
            char chunk[4096];
            DWORD got = 0;
            while (::ReadFile(read_.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
                text_.append(chunk, got);
            }
        });
    }

    std::string contents() {
        if (reader_.joinable()) reader_.join();
        return text_;
    }

private:
    Handle read_;
    Handle write_;
    std::thread reader_;
    std::string text_;
};

// Removes `directory` with all it holds, read-only files included, which
// Windows will not delete while the attribute is set.
void removeTree(const std::filesystem::path& directory) {
    std::error_code ignored;
    for (auto entry = std::filesystem::recursive_directory_iterator(directory, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
        const std::wstring name = entry->path().wstring();
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ::SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        }
    }
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
    std::wstring base(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0 || length >= base.size()) fail("GetTempPathW");
    base.resize(length);

    // The process id keeps test programs that run at the same time apart;
    // the counter keeps the directories of one process apart.
    static std::atomic<unsigned> made{0};
    const std::wstring stem =
        base + L"kestav-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (int tries = 0; tries < 1000; ++tries) {
        const std::wstring candidate = stem + std::to_wstring(made++);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            fail("CreateDirectoryW " + std::filesystem::path(candidate).string(), error);
    }
    fail("CreateDirectoryW: no unused name", ERROR_ALREADY_EXISTS);
}

TemporaryDirectory::~TemporaryDirectory() { removeTree(path_); }

RunResult runBuiltProgram(const std::filesystem::path& program,
                          const std::filesystem::path& workingDirectory, std::string_view tail) {
    const std::wstring application = windowsPath(program);
    const std::wstring directory = windowsPath(workingDirectory);
    // As typed: "KESTAV1 ABC" starts KESTAV1.exe with that very line.
    std::wstring commandLine = program.stem().wstring() + wideTail(tail);

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE) fail("opening NUL");
    Capture out;
    Capture err;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.childEnd();
    startup.hStdError = err.childEnd();
    PROCESS_INFORMATION started{};
    // The handles the child is to have are the only inheritable ones this
    // process makes, and the tests start one child at a time.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, directory.c_str(), &startup, &started)) {
        const DWORD error = ::GetLastError();
        fail("starting " + program.string() + " in " + workingDirectory.string(), error);
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    input.close();
    out.start();
    err.start();

    if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
        fail("WaitForSingleObject");
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) fail("GetExitCodeProcess");

    RunResult result;
    // A program ends with a status of 0 to 255; a larger code is an
    // exception that ended the process (0xC0000005 and the like).
    result.exitStatus = code <= 255 ? static_cast<int>(code) : -1;
    result.standardOutput = out.contents();
    result.standardError = err.contents();
    return result;
}

void makeReadOnly(const std::filesystem::path& file) {
    const std::wstring name = file.wstring();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        fail("GetFileAttributesW " + file.string(), error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw std::invalid_argument(file.string() + " is a directory, not a file");
    }
    if (!::SetFileAttributesW(
            name.c_str(), (attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL}) | FILE_ATTRIBUTE_READONLY)) {
        const DWORD error = ::GetLastError();
        fail("SetFileAttributesW " + file.string(), error);
    }
}

// Windows has no directory entry that stands for the null device: NUL is
// a reserved name in every directory, not a file that another name can be
// made to point at. The cases that need such a link belong to the POSIX
// tests, which a Windows build leaves out; a case that calls this all the
// same fails with this reason rather than running on without the link.
void linkToNullDevice(const std::filesystem::path& link) {
    throw std::system_error(ERROR_NOT_SUPPORTED, std::system_category(),
                            "no link to the null device can be made on Windows: " + link.string());
}

}  // namespace kestav::testing

#include "real_runs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "reference_entry.h"
#include "reference_list.h"

namespace faults {

namespace fs = std::filesystem;
using posix::ChildOptions;
using posix::ChildResult;

const fs::path ListBuilderProgram = KESTAV1_PROGRAM;
const fs::path EntryWriterProgram = KESTAV0_PROGRAM;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes scanFile(std::size_t matches) {
    Bytes scan;
    for (std::size_t i = 0; i < matches; ++i) {
        for (const std::string& path : {"C:\\PICS\\IMG" + std::to_string(i) + ".GIF",
                                        "C:\\DOCS\\TEXT" + std::to_string(i) + ".DOC"}) {
            Bytes record = bytesOf(path);
            record.push_back(0);
            record.resize(reference::ScanRecordSize, 'Q');
            scan.insert(scan.end(), record.begin(), record.end());
        }
    }
    return scan;
}

Bytes listFor(const Bytes& scan) { return reference::listFileBytes('n', reference::filterScan(scan).records); }

Bytes entryFor(const std::string& tail) {
    return reference::listFileBytes('u', {reference::entryRecord(tail, scrambleTable())});
}

namespace {

// A build for coverage makes the programs write their counts at exit, and
// say so on standard error when a limit of the test stops them: those
// lines are the build's, not the program's.
ChildResult withoutBuildNoise(ChildResult run) {
#ifdef KESTAV_COVERAGE_BUILD
    std::string kept;
    std::size_t at = 0;
    while (at < run.standardError.size()) {
        std::size_t end = run.standardError.find('\n', at);
        end = end == std::string::npos ? run.standardError.size() : end + 1;
        const std::string line = run.standardError.substr(at, end - at);
        if (line.rfind("libgcov profiling error:", 0) != 0) kept += line;
        at = end;
    }
    run.standardError = kept;
#endif
    return run;
}

}  // namespace

ChildResult finished(posix::Child& child, std::chrono::milliseconds timeout) {
    return withoutBuildNoise(child.finish(timeout));
}

ChildResult runChild(const ChildOptions& options, std::chrono::milliseconds timeout) {
    posix::Child child(options);
    return finished(child, timeout);
}

ChildOptions childOptions(const fs::path& program, std::vector<std::string> arguments, const fs::path& directory,
                          std::optional<std::uint64_t> fileSizeLimit) {
    ChildOptions o;
    o.program = program;
    o.arguments = std::move(arguments);
    o.workingDirectory = directory;
    o.fileSizeLimit = fileSizeLimit;
    return o;
}

::testing::AssertionResult quiet(const ChildResult& run, int status) {
    if (run.timedOut) return ::testing::AssertionFailure() << "the run did not end";
    if (run.exitStatus != status || !run.standardError.empty() || !run.standardOutput.empty()) {
        return ::testing::AssertionFailure() << "exit status " << run.exitStatus << " (signal " << run.signal
                                             << "), standard error \"" << run.standardError << "\"";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult fatalReport(const ChildResult& run, const std::string& status, const std::string& file,
                                       const std::string& program) {
    if (run.timedOut) return ::testing::AssertionFailure() << "the run did not end";
    if (run.exitStatus != 99) {
        return ::testing::AssertionFailure() << "exit status " << run.exitStatus << " (signal " << run.signal
                                             << "), standard error \"" << run.standardError << "\"";
    }
    const std::string& e = run.standardError;
    const std::string head = "JOV0012: File status " + status + " on file " + file;
    const std::size_t firstEnd = e.find("\r\n");
    if (firstEnd == std::string::npos || e.compare(0, head.size(), head) != 0 ||
        (!file.empty() && firstEnd != head.size())) {
        return ::testing::AssertionFailure() << "first line: \"" << e << "\"";
    }
    const std::string second = e.substr(firstEnd + 2);
    const std::string before = "         Error detected at offset ";
    const std::string after = " in segment 00 of program " + program + "\r\n";
    bool ok = second.size() == before.size() + 4 + after.size() && second.compare(0, before.size(), before) == 0 &&
              second.compare(before.size() + 4, std::string::npos, after) == 0;
    for (std::size_t i = 0; ok && i < 4; ++i) {
        const char c = second[before.size() + i];
        ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    }
    if (!ok || !run.standardOutput.empty()) return ::testing::AssertionFailure() << "location line: \"" << second << "\"";
    return ::testing::AssertionSuccess();
}

std::string reportOffset(const ChildResult& run) {
    const std::string before = "\r\n         Error detected at offset ";
    const std::size_t at = run.standardError.find(before);
    return at == std::string::npos ? std::string() : run.standardError.substr(at + before.size(), 4);
}

void RealFault::SetUp() {
    std::signal(SIGPIPE, SIG_IGN);  // a pipe the program left must not end the test
    char pattern[] = "/tmp/kestav-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
}

void RealFault::TearDown() {
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

bool RealFault::mountTmpfs(std::size_t bytes) {
    if (::geteuid() != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted = true;
    return true;
}

}  // namespace faults

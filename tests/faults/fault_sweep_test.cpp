// Every host call of a program's main paths is made to fail, one at a time
// and from one call on to the end of the run. Whatever fails, the run must
// end through the frame with an exit status that tells the truth: a count
// or 0 only when the list file on disk is what that status promises, 99
// with the two-line report otherwise. The scan file is never changed, a
// list file refused as foreign is never changed, and nothing is leaked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "dos_names.h"
#include "fake_dos_host.h"
#include "fatal_report.h"
#include "list_file_oracle.h"
#include "program_run.h"
#include "programs.h"
#include "scramble_oracle.h"

namespace kestav::testing {
namespace {

Bytes scanRecord(const std::string& text, std::uint8_t filler = 'Q') {
    Bytes record = bytesOf(text);
    record.resize(ScanRecordSize, filler);
    return record;
}

// A scan file of more than three buffers and 52 matches of every shape:
// with and without a backslash, a dot in a directory, a 66-byte path
// without NUL, and a short last record. The list it gives spans two
// buffers.
Bytes scanWithMatches() {
    Bytes scan;
    const auto add = [&scan](const Bytes& record) {
        scan.insert(scan.end(), record.begin(), record.end());
    };
    for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0: add(scanRecord("C:\\PICS\\IMG" + n + ".GIF" + std::string(1, '\0'))); break;
        case 1: add(scanRecord("C:\\DOCS\\NOTE" + n + ".TXT" + std::string(1, '\0'))); break;
        case 2: add(scanRecord("D:\\A.B\\P" + n + ".GIF" + std::string(1, '\0') + "X.GIF")); break;
        case 3: add(scanRecord("X" + n + ".gif" + std::string(1, '\0'))); break;
        default:
            add(scanRecord(i % 10 == 4 ? "NOSLASH" + n + ".GIF" + std::string(1, '\0')
                                       : "C:\\BLANK" + n + ".GIF " + std::string(1, '\0')));
        }
    }
    add(scanRecord(std::string(62, 'W') + ".GIF"));
    const Bytes last = bytesOf("C:\\LAST\\END.GIF" + std::string(1, '\0') + "tail bytes");
    scan.insert(scan.end(), last.begin(), last.end());
    return scan;
}

Bytes scanWithoutMatch() {
    Bytes scan;
    for (int i = 0; i < 100; ++i) {
        const Bytes record = scanRecord("C:\\PICS\\IMG" + std::to_string(i) +
                                        (i % 2 ? ".gif" : ".GIF ") + std::string(1, '\0') + ".GIF");
        scan.insert(scan.end(), record.begin(), record.end());
    }
    return scan;
}

Bytes oldList() { return bytesOf(std::string(300, 'o') + "\r\x1a"); }
Bytes foreignList() { return bytesOf(std::string("A\x1a") + "written by another program"); }

struct SweepCase {
    std::string name;
    const Program* program = &ListBuilder;
    std::string tail;
    std::optional<Bytes> scan;
    std::optional<Bytes> list;  // the list file before the run
    // The status of a run that went well, and what it leaves in the list
    // file (nullopt: the list file as it was).
    std::uint8_t success = 0;
    std::optional<Bytes> listAfter;
    // The list file begins with a letter and 0x1A: every run must leave it
    // alone, and the run that went well ends with the report of "9I".
    bool foreignListFile = false;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

SweepCase listBuilderCase(const std::string& name, const Bytes& scan, std::optional<Bytes> list,
                          bool foreign = false) {
    const ScanVerdict verdict = filterScan(scan);
    SweepCase c;
    c.name = name;
    c.program = &ListBuilder;
    c.tail = " ABC";
    c.scan = scan;
    c.list = std::move(list);
    c.success = listExitStatus(verdict.matches);
    if (verdict.matches > 0) c.listAfter = listFileBytes('n', verdict.records);
    c.foreignListFile = foreign;
    return c;
}

SweepCase entryWriterCase(const std::string& name, std::optional<Bytes> list,
                          bool foreign = false) {
    const std::string tail = " ABC hello, world";
    SweepCase c;
    c.name = name;
    c.program = &EntryWriter;
    c.tail = tail;
    c.list = std::move(list);
    c.listAfter = listFileBytes('u', {entryRecord(tail)});
    c.foreignListFile = foreign;
    return c;
}

// The faults tried on a call, with DOS errors that such a call meets.
std::vector<Fault> faultsFor(HostCall call) {
    using K = Fault::Kind;
    switch (call) {
    case HostCall::Allocate: return {Fault{K::Error}};  // memory refused
    case HostCall::Open: return {Fault{K::Error, 5}, Fault{K::Error, 32}};
    case HostCall::CreateNew: return {Fault{K::Error, 5}};
    case HostCall::Create: return {Fault{K::Error, 5}, Fault{K::Error, 31}};
    case HostCall::Read:
    case HostCall::Write: return {Fault{K::Error, 31}, Fault{K::Error, 5}, Fault{K::ShortCount}};
    default: return {Fault{K::Error, 31}};
    }
}

const char* callName(HostCall call) {
    static const char* const names[] = {"Open",         "CreateNew", "Create",         "Read",
                                        "Write",        "Seek",      "Close",          "DeviceInfo",
                                        "FileDateTime", "Allocate",  "ChangeDirectory"};
    return names[static_cast<int>(call)];
}

std::string describe(std::size_t number, HostCall call, const Fault& fault, bool onwards) {
    std::ostringstream s;
    s << "call " << number << " (" << callName(call) << ") "
      << (fault.kind == Fault::Kind::ShortCount
              ? "moves half its bytes"
              : "fails with DOS error " + std::to_string(fault.error))
      << (onwards ? ", and every call after it fails too" : "");
    return s.str();
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    void prepare(FakeDosHost& fake) const {
        const SweepCase& c = GetParam();
        if (c.scan) fake.addFile(ScanFileABC, *c.scan);
        if (c.list) fake.addFile(ListFileABC, *c.list);
    }

    // The checks that hold for every run, faulted or not.
    void checkRun(const ProgramEnd& run, const FakeDosHost& fake, std::size_t faulted,
                  std::optional<HostCall> call, std::optional<Fault> fault) const {
        const SweepCase& c = GetParam();
        ASSERT_TRUE(run.ended) << "the run did not end through the frame: " << run.escaped;

        if (c.scan) {
            EXPECT_EQ(fake.file(ScanFileABC), c.scan) << "the scan file was changed";
        }
        if (c.foreignListFile) {
            EXPECT_EQ(fake.file(ListFileABC), c.list) << "a foreign list file was changed";
        }
        EXPECT_EQ(fake.liveBlocks(), 0u) << "memory left allocated";
        EXPECT_EQ(fake.openHandles(), 0u) << "handles left open";

        const std::optional<Bytes> listNow = fake.file(ListFileABC);
        if (run.status == 99) {
            checkReport(fake.standardError(), faulted, call, fault);
            return;
        }
        EXPECT_EQ(fake.standardError(), "") << "a report without exit status 99";
        if (run.status == c.success && !c.foreignListFile) {
            EXPECT_EQ(listNow, c.listAfter ? c.listAfter : c.list)
                << "exit status " << int(run.status)
                << " but the list file is not what it promises";
            return;
        }
        // 0 where the run went well with another status: only when the scan
        // file could not be opened, and then the list file is as it was.
        if (run.status == 0 && c.program == &ListBuilder) {
            EXPECT_LT(faulted, firstTransfer) << "0 although the scan file was opened";
            EXPECT_EQ(listNow, c.list) << "exit status 0 but the list file was changed";
            return;
        }
        ADD_FAILURE() << "exit status " << int(run.status) << " is not allowed here";
    }

    void checkReport(const std::string& report, std::size_t faulted, std::optional<HostCall> call,
                     std::optional<Fault> fault) const {
        const SweepCase& c = GetParam();
        if (faulted == 1) {
            EXPECT_EQ(report, startFailureReport());
            return;
        }
        std::string status;
        std::string file;
        ASSERT_TRUE(parseFileFailureReport(report, c.program->name, status, file))
            << "not the two-line report: " << report;
        if (file == ScanFileABC && c.program == &ListBuilder) {
            // A failed refill gives "30"; before the first transfer a failed
            // open that does not mean "no scan file" gives an open status:
            // too many files, no memory, another error, or the look at the
            // file's first bytes failing.
            const std::set<std::string> openStatuses{"91", "96", "97", "9L"};
            const bool atOpen = faulted < firstTransfer && openStatuses.count(status) != 0;
            EXPECT_TRUE(status == "30" || atOpen)
                << "a scan file status that must not end the run this way";
            return;
        }
        EXPECT_EQ(file, ListFileABC);
        std::set<std::string> allowed{"34", "37", "91", "92", "96", "97"};
        if (c.foreignListFile) allowed.insert("9I");
        EXPECT_TRUE(allowed.count(status)) << "list file status " << status;
        if (call == HostCall::Write && fault) {
            // Every write is a write of the list file.
            const std::string expected = fault->kind == Fault::Kind::ShortCount ? "34"
                                         : fault->error == 5                    ? "91"
                                                                                : "97";
            EXPECT_EQ(status, expected);
        }
    }

    std::size_t firstTransfer = 0;  // number of the first seek: the scan file's first buffer
};

TEST_P(FaultSweep, EveryCallFailing) {
    const SweepCase& c = GetParam();

    // The run without a fault gives the call count and the expected end.
    std::vector<HostCall> calls;
    {
        FakeDosHost fake;
        prepare(fake);
        const ProgramEnd run = runOnFakeHost(fake, *c.program, c.tail);
        calls = fake.calls();
        const auto seek = std::find(calls.begin(), calls.end(), HostCall::Seek);
        firstTransfer = static_cast<std::size_t>(seek - calls.begin()) + 1;
        ASSERT_TRUE(run.ended);
        if (c.foreignListFile) {
            EXPECT_EQ(run.status, 99);
            EXPECT_EQ(fake.standardError(), fileFailureReport("9I", ListFileABC, c.program->name));
        } else {
            EXPECT_EQ(run.status, c.success);
            EXPECT_EQ(fake.file(ListFileABC), c.listAfter ? c.listAfter : c.list);
        }
        checkRun(run, fake, 0, std::nullopt, std::nullopt);
    }

    std::size_t swept = 0;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        const HostCall call = calls[n - 1];
        for (const Fault& fault : faultsFor(call)) {
            for (const bool onwards : {false, true}) {
                if (onwards && fault.kind == Fault::Kind::ShortCount) continue;
                SCOPED_TRACE(describe(n, call, fault, onwards));
                FakeDosHost fake;
                prepare(fake);
                fake.failCall(n, fault);
                // "From here on" ends well past any retry, so that a loop
                // that never gives up shows as too many calls, not a hang.
                const std::size_t bound = n + calls.size() + 1000;
                if (onwards) {
                    for (std::size_t later = n + 1; later <= bound; ++later)
                        fake.failCall(later, Fault{});
                }
                const ProgramEnd run = runOnFakeHost(fake, *c.program, c.tail);
                checkRun(run, fake, n, call, fault);
                EXPECT_LT(fake.callCount(), bound) << "the run keeps trying";
                ++swept;
            }
        }
    }
    RecordProperty("host_calls", static_cast<int>(calls.size()));
    RecordProperty("faulted_runs", static_cast<int>(swept));
    std::printf("[ sweep    ] %s: %zu host calls, %zu faulted runs\n", c.name.c_str(), calls.size(),
                swept);
}

std::string caseName(const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    ListBuilder, FaultSweep,
    ::testing::Values(listBuilderCase("MatchesOverOldList", scanWithMatches(), oldList()),
                      listBuilderCase("MatchesNoListYet", scanWithMatches(), std::nullopt),
                      listBuilderCase("NoMatch", scanWithoutMatch(), oldList()),
                      listBuilderCase("ForeignListFile", scanWithMatches(), foreignList(), true)),
    caseName);

INSTANTIATE_TEST_SUITE_P(EntryWriter, FaultSweep,
                         ::testing::Values(entryWriterCase("OverOldList", oldList()),
                                           entryWriterCase("NoListYet", std::nullopt),
                                           entryWriterCase("ForeignListFile", foreignList(), true)),
                         caseName);

}  // namespace
}  // namespace kestav::testing

// Command tails of every length from 0 to 200 bytes, with every byte value
// from 0x01 to 0xFF in the key and text positions. The key goes into the
// file names whatever it holds, so each tail names some file, or none; the
// programs must open exactly the files those names stand for, write what
// their records say, and end with the status that follows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "dos_names.h"
#include "fake_dos_host.h"
#include "fatal_report.h"
#include "list_file_oracle.h"
#include "program_run.h"
#include "programs.h"
#include "reference_name.h"
#include "scramble_oracle.h"

namespace kestav::testing {
namespace {

// Two lines of text that are also one short record of 129 bytes: read as
// kind b they give one match, read as text lines two.
const Bytes ScanContent = bytesOf(std::string("C:\\A.GIF\0\r\nC:\\B.GIF\0\r\n", 22));
const Bytes OldList = bytesOf("old list\r\x1a");

// How the fake host names the file of a DOS path in messages: the drive in
// upper case, no backslash after it, no trailing full stop.
std::string fakeFileName(std::string path) {
    if (path.size() >= 2 && path[1] == ':') {
        if (path[0] >= 'a' && path[0] <= 'z') path[0] = static_cast<char>(path[0] - 32);
        if (path.size() > 2 && path[2] == '\\') path.erase(2, 1);
    }
    if (!path.empty() && path.back() == '.') path.pop_back();
    return path;
}

// The name a report gives for a name that cannot be parsed: its bytes up
// to the first that is not printable.
std::string unparsedName(const std::array<std::uint8_t, 16>& field) {
    std::string name;
    for (const std::uint8_t c : field) {
        if (c <= 0x20 || c >= 0x7F) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

bool supportedKind(char kind) {
    return kind == 0 || kind == 'b' || kind == 'n' || kind == 't' || kind == 'u';
}

std::string hex(const std::string& tail) {
    std::string out;
    char digits[4];
    for (const char c : tail) {
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
        out += digits;
    }
    return out.empty() ? "(empty)" : out;
}

// What a run must end with when the list file's open comes: the report of
// a refused name, or the list written.
struct ListExpectation {
    bool written = false;
    std::string reportStatus;  // when not written
    std::string reportFile;
    Bytes bytes;  // when written
};

ListExpectation expectList(const std::array<std::uint8_t, 16>& field, std::uint16_t recordSize,
                           const std::vector<Bytes>& records) {
    const NameResult name = parseName(field);
    ListExpectation e;
    if (!name.parsed) {
        e.reportStatus = "39";
        e.reportFile = unparsedName(field);
    } else if (!supportedKind(name.kind) || name.recordLength > recordSize) {
        e.reportStatus = "39";
        e.reportFile = fakeFileName(name.path);
    } else if (!name.directory.empty()) {
        e.reportStatus = "92";  // the tests make no directory for a list file
        e.reportFile = fakeFileName(name.path);
    } else {
        e.written = true;
        e.bytes = listFileBytes(name.kind == 0 ? 't' : name.kind, records);
    }
    return e;
}

class BadTail : public ::testing::TestWithParam<int> {
protected:
    std::uint8_t value() const { return static_cast<std::uint8_t>(GetParam()); }

    void listBuilder(const std::string& tail) {
        SCOPED_TRACE("KESTAV1 tail " + hex(tail));
        const auto key = keyOf(tail);
        const auto scanField = nameField("FLIST", key, ".WRK[B]");
        const auto listField = nameField("KESTAVL.", key, "[N]");
        const NameResult scan = parseName(scanField);
        const NameResult list = parseName(listField);

        FakeDosHost fake;
        fake.addFile(ListFileABC, OldList);
        if (list.parsed) fake.addFile(list.path, OldList);
        const bool scanOpens = scan.parsed && supportedKind(scan.kind) && scan.recordLength <= 129;
        if (scanOpens) {
            if (!scan.directory.empty()) fake.addDirectory(scan.directory);
            fake.addFile(scan.path, ScanContent);
        }
        const ProgramEnd run = runOnFakeHost(fake, ListBuilder, tail);
        ASSERT_TRUE(run.ended) << run.escaped;
        EXPECT_EQ(fake.liveBlocks(), 0u);
        EXPECT_EQ(fake.openHandles(), 0u);
        if (scanOpens) {
            EXPECT_EQ(fake.file(scan.path), ScanContent);
        }

        if (!scanOpens) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(fake.standardError(), "");
            EXPECT_EQ(fake.file(ListFileABC), OldList);
            if (list.parsed) {
                EXPECT_EQ(fake.file(list.path), OldList);
            }
            return;
        }
        ASSERT_EQ(scan.recordLength, 0u) << "a record length in the scan name is not foreseen here";
        std::vector<Bytes> records;
        const auto pair = [&records](const std::string& path, const std::string& name) {
            records.push_back(listRecord(path));
            records.push_back(listRecord(name));
        };
        pair("C:\\A.GIF", "A.GIF");
        if (scan.kind != 'b') pair("C:\\B.GIF", "B.GIF");  // text lines: two records

        const ListExpectation expected = expectList(listField, 66, records);
        if (!expected.written) {
            EXPECT_EQ(run.status, 99);
            EXPECT_EQ(
                fake.standardError(),
                fileFailureReport(expected.reportStatus, expected.reportFile, ListBuilder.name));
            EXPECT_EQ(fake.file(ListFileABC), OldList);
            if (list.parsed) {
                EXPECT_EQ(fake.file(list.path), OldList);
            }
            return;
        }
        EXPECT_EQ(run.status, records.size() / 2);
        EXPECT_EQ(fake.standardError(), "");
        EXPECT_EQ(fake.file(list.path), expected.bytes) << "list file " << list.path;
        if (fakeFileName(list.path) != ListFileABC) {
            EXPECT_EQ(fake.file(ListFileABC), OldList);
        }
    }

    void entryWriter(const std::string& tail) {
        SCOPED_TRACE("KESTAV0 tail " + hex(tail));
        const auto key = keyOf(tail);
        const auto listField = nameField("KESTAVL.", key, "[U]");
        const NameResult list = parseName(listField);

        FakeDosHost fake;
        fake.addFile(ListFileABC, OldList);
        if (list.parsed) fake.addFile(list.path, OldList);
        const ProgramEnd run = runOnFakeHost(fake, EntryWriter, tail);
        ASSERT_TRUE(run.ended) << run.escaped;
        EXPECT_EQ(fake.liveBlocks(), 0u);
        EXPECT_EQ(fake.openHandles(), 0u);

        const ListExpectation expected = expectList(listField, 63, {entryRecord(tail)});
        if (!expected.written) {
            EXPECT_EQ(run.status, 99);
            EXPECT_EQ(
                fake.standardError(),
                fileFailureReport(expected.reportStatus, expected.reportFile, EntryWriter.name));
            EXPECT_EQ(fake.file(ListFileABC), OldList);
            if (list.parsed) {
                EXPECT_EQ(fake.file(list.path), OldList);
            }
            return;
        }
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(fake.standardError(), "");
        EXPECT_EQ(fake.file(list.path), expected.bytes) << "list file " << list.path;
        if (fakeFileName(list.path) != ListFileABC) {
            EXPECT_EQ(fake.file(ListFileABC), OldList);
        }
    }

    // Both programs on one tail.
    void both(const std::string& tail) {
        listBuilder(tail);
        entryWriter(tail);
    }
};

// Tails of 0 to 200 bytes made of the value alone, after a blank or not.
TEST_P(BadTail, EveryLengthOfOneValue) {
    for (std::size_t length = 0; length <= 200 && !HasFailure(); ++length) {
        for (const char lead : {' ', static_cast<char>(value())}) {
            std::string tail(length, static_cast<char>(value()));
            if (length > 0) tail[0] = lead;
            both(tail);
        }
    }
}

// The value in one key position, the other two key bytes letters.
TEST_P(BadTail, OneKeyByte) {
    for (std::size_t at = 0; at < 3 && !HasFailure(); ++at) {
        std::string key = "ABC";
        key[at] = static_cast<char>(value());
        both(" " + key);
        both(" " + key + " some text");
    }
}

// The value in one text position, from the first byte after the key to
// past the 63rd; text beyond tail byte 67 has no effect, and KESTAV1
// looks at no text at all.
TEST_P(BadTail, OneTextByte) {
    const std::string text = "Hello, world";
    for (std::size_t at = 0; at < 72 && !HasFailure(); ++at) {
        std::string t = text;
        if (t.size() <= at) t.resize(at + 1, 'x');
        t[at] = static_cast<char>(value());
        both(" ABC" + t);
        both(" ABC" + t + std::string(60, 'y'));  // the same, cut at 127 bytes
    }
}

std::string valueName(const ::testing::TestParamInfo<int>& value) {
    char name[8];
    std::snprintf(name, sizeof name, "x%02X", value.param);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Values, BadTail, ::testing::Range(1, 256), valueName);

}  // namespace
}  // namespace kestav::testing

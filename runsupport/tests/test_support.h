#pragma once
// Small helpers shared by the run support tests: name fields, a declared
// file with its own record area, and a fixture that starts a run on a fresh
// fake host. Byte strings and case names come from the tests' support
// library.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "case_names.h"
#include "fake_dos_host.h"
#include "runsupport/dos_host.h"
#include "runsupport/file_status.h"
#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"

namespace runsupport {

// Lets GoogleTest show a status as its two characters.
inline void PrintTo(const FileStatus& status, std::ostream* out) {
    *out << '"';
    for (const std::uint8_t c : status.bytes) {
        if (c >= 0x20 && c < 0x7F) {
            *out << static_cast<char>(c);
        } else {
            *out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
        }
    }
    *out << '"';
}

}  // namespace runsupport

namespace runsupport_test {

using kestav::testing::ByLabel;
using kestav::testing::Bytes;
using kestav::testing::bytesOf;
using kestav::testing::joined;
using runsupport::testing::FakeDosHost;

inline Bytes repeated(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

// `data` followed by blanks up to `size` bytes, as a read delivers a record.
inline Bytes padded(const Bytes& data, std::size_t size) {
    Bytes record = data;
    record.resize(size, ' ');
    return record;
}

// A 16-byte name field holding `text`, the rest NUL.
inline std::array<std::uint8_t, 16> nameField(std::string_view text) {
    EXPECT_LE(text.size(), 16U) << "name field text too long for the test";
    std::array<std::uint8_t, 16> field{};
    for (std::size_t i = 0; i < text.size() && i < field.size(); ++i) {
        field[i] = static_cast<std::uint8_t>(text[i]);
    }
    return field;
}

// A file as a program declares it: name field, record area of `recordSize`
// bytes, minimum record length (the record size unless given).
struct DeclaredFile {
    DeclaredFile(std::string_view nameText, std::size_t recordSize)
        : DeclaredFile(nameText, recordSize, recordSize) {}
    DeclaredFile(std::string_view nameText, std::size_t recordSize, std::size_t minimumLength)
        : area(recordSize), file(area, static_cast<std::uint16_t>(minimumLength)) {
        file.name = nameField(nameText);
    }

    // Puts `record` at the front of the record area; the rest keeps its bytes.
    void setRecord(const Bytes& record) {
        EXPECT_LE(record.size(), area.size());
        std::copy(record.begin(), record.end(), area.begin());
    }
    // Writes `record` (padded with NULs to the record size) with the record
    // size as length and advancing code 1, as both programs do.
    void writeRecord(const Bytes& record) {
        std::fill(area.begin(), area.end(), std::uint8_t{0});
        setRecord(record);
        file.write(static_cast<std::uint16_t>(area.size()), runsupport::Advancing::LineBefore);
    }

    Bytes area;
    runsupport::RecordFile file;
};

inline std::string statusText(const runsupport::FileStatus& status) {
    return std::string(status.bytes.begin(), status.bytes.end());
}

inline std::string hex16(std::uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(digits[(value >> shift) & 0xF]);
    return text;
}

// Checks the status and exception indicator the last operation on `file`
// left, then sets the indicator to a value no operation gives, so that the
// next check sees whether the next operation wrote it.
inline ::testing::AssertionResult outcome(const runsupport::RecordFile& file,
                                          std::string_view status, std::uint16_t indicator) {
    const std::string got = statusText(file.status);
    const std::uint16_t gotIndicator = runsupport::ExceptionIndicator;
    runsupport::ExceptionIndicator = 0xBEEF;
    if (got == status && gotIndicator == indicator) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "status \"" << got << "\" indicator " << hex16(gotIndicator) << ", expected \""
           << status << "\" indicator " << hex16(indicator);
}

// A fresh fake host with the run started; `baselineBlocks` counts the run
// support's own block so that a test can see a file buffer leak.
class RunningTest : public ::testing::Test {
protected:
    void SetUp() override {
        runsupport::useHost(fake);
        runsupport::StartRun();
        baselineBlocks = fake.liveBlocks();
        runsupport::ExceptionIndicator = 0xBEEF;
    }

    // No file handle and no file buffer is left behind.
    void expectNothingHeld() const {
        EXPECT_EQ(fake.openHandles(), 0U);
        EXPECT_EQ(fake.liveBlocks(), baselineBlocks);
    }

    FakeDosHost fake;
    std::size_t baselineBlocks = 0;
};

}  // namespace runsupport_test

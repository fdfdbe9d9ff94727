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
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bytes.h"
#include "case_names.h"
#include "fake_dos_host.h"
#include "leak_check.h"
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

namespace kestav::testing {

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

// The two ways a program declares a record file: a RecordFile over a record
// area of any size, and a FixedRecordFile whose record size is fixed when
// the program is built and which copies whole records with a copy of that
// size. The read, write and status tests run over both.
enum class Declaration : std::uint8_t { AnySize, FixedSize };
inline constexpr Declaration BothDeclarations[] = {Declaration::AnySize, Declaration::FixedSize};

inline const char* declarationName(Declaration how) {
    return how == Declaration::AnySize ? "AnySize" : "FixedSize";
}
inline void PrintTo(Declaration how, std::ostream* out) { *out << declarationName(how); }

// The record sizes the tests declare fixed-size files of.
template <std::size_t... Sizes>
struct RecordSizes {
    static std::unique_ptr<runsupport::RecordFile> fixedFile(Bytes& area,
                                                             std::uint16_t minimumLength) {
        std::unique_ptr<runsupport::RecordFile> file;
        ((area.size() == Sizes &&
          (file = std::make_unique<runsupport::FixedRecordFile<Sizes>>(
               std::span<std::uint8_t, Sizes>(area.data(), Sizes), minimumLength),
           true)) ||
         ...);
        return file;
    }
};
using TestRecordSizes = RecordSizes<1, 5, 9, 10, 11, 17, 20, 40, 63, 66, 129>;

// A file as a program declares it: name field, record area of `recordSize`
// bytes, minimum record length (the record size unless given).
struct DeclaredFile {
    DeclaredFile(std::string_view nameText, std::size_t recordSize)
        : DeclaredFile(Declaration::AnySize, nameText, recordSize, recordSize) {}
    DeclaredFile(std::string_view nameText, std::size_t recordSize, std::size_t minimumLength)
        : DeclaredFile(Declaration::AnySize, nameText, recordSize, minimumLength) {}
    DeclaredFile(Declaration how, std::string_view nameText, std::size_t recordSize)
        : DeclaredFile(how, nameText, recordSize, recordSize) {}
    DeclaredFile(Declaration how, std::string_view nameText, std::size_t recordSize,
                 std::size_t minimumLength)
        : area(recordSize), declared(declare(how, area, minimumLength)), file(*declared) {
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

    // The record area keeps its size, and so its storage, for the file's life.
    Bytes area;
    std::unique_ptr<runsupport::RecordFile> declared;
    runsupport::RecordFile& file;

private:
    static std::unique_ptr<runsupport::RecordFile> declare(Declaration how, Bytes& area,
                                                           std::size_t minimumLength) {
        const auto minimum = static_cast<std::uint16_t>(minimumLength);
        if (how == Declaration::AnySize)
            return std::make_unique<runsupport::RecordFile>(area, minimum);
        std::unique_ptr<runsupport::RecordFile> fixed = TestRecordSizes::fixedFile(area, minimum);
        if (fixed == nullptr) {
            ADD_FAILURE() << "no fixed-size file of " << area.size()
                          << " bytes: add the size to TestRecordSizes";
            return std::make_unique<runsupport::RecordFile>(area, minimum);
        }
        return fixed;
    }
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

    FakeDosHost fake;
    std::size_t baselineBlocks = 0;
};

// A test of one file, run over both declarations.
class DeclaredTest : public RunningTest, public ::testing::WithParamInterface<Declaration> {
protected:
    [[nodiscard]] Declaration declaration() const { return GetParam(); }
};

struct ByDeclaration {
    std::string operator()(const ::testing::TestParamInfo<Declaration>& info) const {
        return declarationName(info.param);
    }
};

// A table of cases, each run over both declarations.
template <class Row>
class DeclaredCaseTest : public RunningTest,
                         public ::testing::WithParamInterface<std::tuple<Row, Declaration>> {
protected:
    [[nodiscard]] const Row& row() const { return std::get<0>(this->GetParam()); }
    [[nodiscard]] Declaration declaration() const { return std::get<1>(this->GetParam()); }
};

template <class Rows>
auto withBothDeclarations(const Rows& rows) {
    return ::testing::Combine(::testing::ValuesIn(rows), ::testing::ValuesIn(BothDeclarations));
}

struct ByLabelAndDeclaration {
    template <class Row>
    std::string operator()(
        const ::testing::TestParamInfo<std::tuple<Row, Declaration>>& info) const {
        return std::string(std::get<0>(info.param).label) + "_" +
               declarationName(std::get<1>(info.param));
    }
};

}  // namespace kestav::testing

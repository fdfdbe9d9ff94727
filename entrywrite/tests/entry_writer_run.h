#pragma once
// Runs the entry writer on the fake host and keeps what a caller of the
// program could see: the exit status, standard error and standard output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "entry_writer.h"
#include "fake_dos_host.h"
#include "program_run.h"
#include "runsupport/run_frame.h"
#include "scramble_table.h"

namespace entrywrite::testing {

using runsupport::testing::Bytes;
using runsupport::testing::FakeDosHost;
using runsupport::testing::RunEnded;

// The name the fake host gives the list file of key ABC.
inline const std::string ListFileABC = "C:kestavl.abc";

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class EntryWriterRun : public ::testing::Test {
protected:
    FakeDosHost fake;
    const Table table = learnScrambleTable();

    void SetUp() override { runsupport::useHost(fake); }

    // Runs KESTAV0 with `tail` to its end and gives its exit status.
    std::uint8_t run(const std::string& tail) {
        ::testing::internal::CaptureStdout();
        const runsupport::testing::ProgramEnd end =
            runsupport::testing::runProgram(fake, "KESTAV0", tail, &WriteEntry);
        standardOutput = ::testing::internal::GetCapturedStdout();
        if (!end.ended) ADD_FAILURE() << "the run did not end through the host's exit " << end.escaped;
        return end.status;
    }

    // The record the entry writer must write for a text whose bytes are
    // `kept` once its trailing blanks and controls are gone: the scrambled
    // bytes of `kept`, then NUL up to 63.
    Bytes recordOf(const std::string& kept) const {
        Bytes record(EntryTextLength, 0);
        for (std::size_t i = 0; i < std::min(kept.size(), EntryTextLength); ++i) {
            record[i] = table[static_cast<std::uint8_t>(kept[i])];
        }
        return record;
    }

    // A list file of kind u holding one record: its 63 bytes, CR, 0x1A.
    static Bytes listFileOf(Bytes record) {
        record.insert(record.end(), {0x0D, 0x1A});
        return record;
    }

    std::optional<Bytes> listFile(const std::string& path = ListFileABC) const {
        return fake.file(path);
    }

    // Nothing of the run may be left behind: no handle, no block.
    void expectNothingLeftOpen() const {
        EXPECT_EQ(fake.openHandles(), 0u);
        EXPECT_EQ(fake.liveBlocks(), 0u);
    }

    std::string standardOutput;
};

// The two lines of the fatal report for a file operation that failed.
inline std::string fileFailureReport(const std::string& status, const std::string& file) {
    return runsupport::testing::fileFailureReport(status, file, "KESTAV0");
}

}  // namespace entrywrite::testing

// Reading kinds b and t (and n and u, read like t) from a fuzzed file on
// the fake host, with the record size, minimum length, buffer size and a
// failing read taken from the input. The file is read to its end: every
// read must give an allowed status, the records must be the file's bytes
// as the kind cuts them, the area must be filled up with blanks, the end
// must come after a bounded number of reads, and nothing may leak.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_dos_host.h"
#include "fuzz_check.h"
#include "runsupport/dos_host.h"
#include "runsupport/record_file.h"

namespace kestav::testing {
namespace {

using runsupport::FileStatus;
using runsupport::OpenMode;
using runsupport::RecordFile;

struct Record {
    Bytes area;
    bool shortRecord = false;  // "04"
};

// The records of `file` as kind b cuts them: pieces of `length`, the last
// one filled up with blanks.
std::vector<Record> fixedRecords(const Bytes& file, std::size_t length, std::size_t size,
                                 std::size_t minimum) {
    std::vector<Record> records;
    for (std::size_t at = 0; at < file.size(); at += length) {
        const std::size_t n = std::min(length, file.size() - at);
        Record r{Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + n)),
                 n < minimum};
        r.area.resize(size, ' ');
        records.push_back(r);
    }
    return records;
}

// The records of `file` as text lines: up to CR or 0x1A, a CR taking an
// LF or FF after it along, TABs to blanks up to the next column of 8 (not
// for kind u), data past `length` dropped, 0x1A at a line's start the end.
std::vector<Record> lineRecords(const Bytes& file, char kind, std::size_t length, std::size_t size,
                                std::size_t minimum) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < file.size() && file[at] != 0x1A) {
        Record r{Bytes(size, ' '), false};
        std::size_t column = 0;
        while (at < file.size() && file[at] != 0x1A) {
            const std::uint8_t c = file[at++];
            if (c == 0x0D) {
                if (at < file.size() && (file[at] == 0x0A || file[at] == 0x0C)) ++at;
                break;
            }
            if (c == 0x09 && kind != 'u') {
                const std::size_t stop = std::min((column / 8 + 1) * 8, length);
                while (column < stop) r.area[column++] = ' ';
            } else if (column < length) {
                r.area[column++] = c;
            }
        }
        r.shortRecord = kind == 'u' && column < minimum;
        records.push_back(r);
    }
    return records;
}

std::string text(const FileStatus& s) {
    return std::string{static_cast<char>(s.bytes[0]), static_cast<char>(s.bytes[1])};
}

}  // namespace

int checkOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    static const char kinds[] = {'b', 't', 'n', 'u'};
    const char kind = kinds[data[0] % 4];
    const std::size_t recordSize = 1 + (static_cast<std::size_t>(data[1]) << 8 | data[2]) % 300;
    const std::size_t minimum = 1 + data[3] % recordSize;
    const unsigned bufferChoice = data[4] % 3;  // the default, one kilobyte, or none given as 0
    const unsigned failedRead = data[5];        // 0: no read fails; else the read of that number
    const Bytes file(data + 6, data + size);

    FakeDosHost fake;
    runsupport::useHost(fake);
    fake.addFile("C:fuzz.dat", file);
    if (failedRead != 0)
        fake.failNext(HostCall::Read, Fault{Fault::Kind::Error, 31}, failedRead - 1);

    std::vector<std::uint8_t> area(recordSize, 0xEE);
    RecordFile input(area, static_cast<std::uint16_t>(minimum));
    const std::string name = std::string("FUZZ.DAT[") + static_cast<char>(kind - 32) +
                             (bufferChoice == 1   ? ":1"
                              : bufferChoice == 2 ? ":0"
                                                  : "") +
                             "]";
    std::memcpy(input.name.data(), name.data(), name.size());
    input.open(OpenMode::Input);

    const bool foreign = file.size() >= 2 && file[0] >= 'A' && file[0] <= 'Z' && file[1] == 0x1A;
    const bool header = file.size() >= 4 && file[1] == 0x1A;
    const std::string opened = text(input.status);
    if (opened != "00") {
        // Refused for what the file begins with, or the first look at it failed.
        const bool refused = kind == 'b' ? foreign && opened == "9I" : header && opened == "39";
        FUZZ_CHECK(refused || (failedRead == 1 && (opened == "97")), "open gave %s",
                   opened.c_str());
        FUZZ_CHECK(fake.liveBlocks() == 0 && fake.openHandles() == 0,
                   "a refused open left something");
        return 0;
    }
    FUZZ_CHECK(kind == 'b' ? !foreign : !header, "a file that must be refused was opened");

    const std::vector<Record> expected =
        kind == 'b' ? fixedRecords(file, recordSize, recordSize, minimum)
                    : lineRecords(file, kind, recordSize, recordSize, minimum);
    std::size_t delivered = 0;
    bool failed = false;
    FileStatus previous = input.status;
    // Every record uses up at least one byte of the file.
    for (std::size_t reads = 0; reads <= file.size() + 1; ++reads) {
        const std::vector<std::uint8_t> before = area;
        input.read();
        const std::string got = text(input.status);
        if (got == "00" || got == "04") {
            FUZZ_CHECK(!failed, "a record after a failed read");
            FUZZ_CHECK(delivered < expected.size(), "more records than the file holds");
            const Record& want = expected[delivered++];
            FUZZ_CHECK(area == want.area, "record %zu differs", delivered);
            FUZZ_CHECK(got == (want.shortRecord ? "04" : "00"), "record %zu gave %s", delivered,
                       got.c_str());
        } else if (got == "10") {
            FUZZ_CHECK(delivered == expected.size(), "end after %zu of %zu records", delivered,
                       expected.size());
            FUZZ_CHECK(area == before, "the end changed the record area");
        } else if (got == "30") {
            FUZZ_CHECK(failedRead != 0 && !failed, "a failed refill without a failed read");
            failed = true;
        } else {
            FUZZ_CHECK(got == "46", "read gave %s", got.c_str());
            FUZZ_CHECK(text(previous) == "10" || text(previous) == "46" || failed,
                       "46 out of turn");
            FUZZ_CHECK(area == before, "46 changed the record area");
            break;
        }
        previous = input.status;
        FUZZ_CHECK(reads < file.size() + 1, "no end after %zu reads", reads + 1);
    }
    input.close(runsupport::CloseOption::Close);
    FUZZ_CHECK(text(input.status) == "00", "close gave %s", text(input.status).c_str());
    FUZZ_CHECK(fake.liveBlocks() == 0 && fake.openHandles() == 0, "a closed file left something");
    return 0;
}

}  // namespace kestav::testing

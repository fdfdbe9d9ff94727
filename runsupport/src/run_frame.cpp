#include "runsupport/run_frame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "messages.h"
#include "runsupport/dos_host.h"
#include "runsupport/record_file.h"

namespace runsupport {

std::uint16_t ReturnCode = 0;

namespace {

constexpr std::uint8_t FatalStatus = 99;
constexpr std::size_t ReportLineLimit = 128;  // CR and LF included
constexpr std::size_t LocationIndent = 9;     // "JOV", four digits, colon, blank

// Set before the first report line goes out and cleared by StartRun. While it is set, a further
// fatal error ends the process without a report of its own.
bool reportBegun = false;
std::array<char, 8> programName{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// One report line: "JOV", the number in four digits, colon, blank, the text
// with its inserts, CR LF; cut to the line limit.
class ReportLine {
public:
    void build(std::uint16_t number, std::initializer_list<std::string_view> inserts) {
        length_ = 0;
        add("JOV");
        const char digits[] = {
            static_cast<char>('0' + number / 1000 % 10), static_cast<char>('0' + number / 100 % 10),
            static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
        add(std::string_view(digits, 4));
        add(": ");
        const std::string_view text = messageText(number);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '%' && i + 1 < text.size()) {
                const unsigned which = static_cast<unsigned>(text[i + 1] - '1');
                if (text[i + 1] >= '1' && text[i + 1] <= '9' && which < inserts.size()) {
                    add(*(inserts.begin() + which));
                    ++i;
                    continue;
                }
            }
            add(std::string_view(&c, 1));
        }
    }
    void indent() { std::fill_n(bytes_.begin(), std::min(length_, LocationIndent), ' '); }
    // The line with its CR LF.
    [[nodiscard]] std::span<const std::uint8_t> finished() {
        bytes_[length_] = '\r';
        bytes_[length_ + 1] = '\n';
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), length_ + 2};
    }
    void send() {
        const std::span<const std::uint8_t> line = finished();
        host().writeStandardError(line.data(), line.size());
    }

private:
    void add(std::string_view s) {
        const std::size_t room = ReportLineLimit - 2 - length_;
        const std::size_t n = std::min(room, s.size());
        std::copy_n(s.begin(), n, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
        length_ += n;
    }
    std::array<char, ReportLineLimit> bytes_{};
    std::size_t length_ = 0;
};

// Takes the low 16 bits, high digit first: 0x1A2B3 gives "A2B3". There is no terminating null, so
// callers pass the length 4 along.
std::array<char, 4> hex4(std::uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 12 & 0xF], digits[value >> 8 & 0xF], digits[value >> 4 & 0xF],
            digits[value & 0xF]};
}

[[noreturn]] void report(std::uint16_t number, std::initializer_list<std::string_view> inserts,
                         std::initializer_list<std::string_view> location) {
    // A fatal error during the report or during EndRun would come back here; leaving at once
    // prevents endless recursion.
    if (reportBegun) {
        host().exit(FatalStatus);
        std::abort();
    }
    reportBegun = true;
    // Must precede EndRun, which takes the exit status from it.
    ReturnCode = FatalStatus;
    ReportLine line;
    line.build(number, inserts);
    line.send();
    line.build(message::ErrorLocation, location);
    line.indent();
    line.send();
    EndRun();
}

// The terminate handler: runs in the frame of the throw, with the stack and
// every file of the program still in place.
[[noreturn]] void reportUncaught() {
    if (!hostInUse() || reportBegun) {
        // No host to report through yet (the host itself is being built),
        // or a report already under way: the standard error stream of the
        // C library, which needs no memory for an unbuffered stream.
        if (!reportBegun) {
            ReportLine line;
            line.build(message::InsufficientMemory, {});
            const std::span<const std::uint8_t> first = line.finished();
            std::fwrite(first.data(), 1, first.size(), stderr);
            line.build(message::ErrorLocation, {"0000", "0000", "******"});
            line.indent();
            const std::span<const std::uint8_t> second = line.finished();
            std::fwrite(second.data(), 1, second.size(), stderr);
        }
        std::_Exit(FatalStatus);
    }
    FatalError(message::InsufficientMemory, {});
}

}  // namespace

void ReportUncaughtExceptions() { std::set_terminate(reportUncaught); }

void SetProgramName(std::string_view name) {
    programName.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), programName.size()), programName.begin());
}

[[gnu::noinline]] void StartRun() {
    // Needs the noinline above: inlined, this would be the return address of the caller itself.
    const void* caller = __builtin_return_address(0);
    reportBegun = false;
    ReturnCode = 0;
    ExceptionIndicator = 0;
    // Before the allocation, because its failure leads through report to EndRun, which closes
    // files by this list.
    keepOpenFileList(nullptr);
    void* block = host().allocate(openFileListSize());
    if (block == nullptr) {
        // The high half serves as segment: 0x00012345 is shown as offset 2345, segment 0001.
        const std::uint32_t at = host().codeOffset(caller);
        const auto offset = hex4(at & 0xFFFF);
        const auto segment = hex4(at >> 16);
        report(message::InsufficientMemory, {},
               {std::string_view(offset.data(), 4), std::string_view(segment.data(), 4), "******"});
    }
    keepOpenFileList(block);
}

// Lays out a two-byte length, high byte zero, then the text: the tail " ABC" gives 0, 4 and four
// characters. Bytes after the text keep their old values.
void GetParmArea(ParmArea& area) {
    const std::span<const std::uint8_t> tail = host().commandTail();
    const std::size_t n = std::min(tail.size(), CommandTailLimit);
    area.bytes[0] = 0;
    area.bytes[1] = static_cast<std::uint8_t>(n);
    std::copy_n(tail.begin(), n, area.bytes.begin() + 2);
    ReturnCode = 0;
}

bool WriteStandardOutput(std::span<const std::uint8_t> bytes) {
    return host().writeStandardOutput(bytes.data(), bytes.size());
}

void WriteStandardError(std::span<const std::uint8_t> bytes) {
    host().writeStandardError(bytes.data(), bytes.size());
}

void* GetMemory(std::size_t bytes) { return host().allocate(bytes); }

void FreeMemory(void* block) { host().release(block); }

std::string_view ConsoleLineEnd() { return host().consoleLineEnd(); }

void EndRunWhenOutputReaderGoes() { host().endRunWhenOutputReaderGoes(); }

void EndRun() {
    if (void* block = closeOpenFiles()) host().release(block);
    // Only the low byte survives: 0x0163 ends the process with 99, 256 with 0.
    host().exit(static_cast<std::uint8_t>(ReturnCode & 0xFF));
    std::abort();  // a host whose exit returned
}

void FatalErrorAt(const void* place, std::uint16_t number,
                  std::initializer_list<std::string_view> inserts) {
    const auto offset = hex4(host().codeOffset(place) & 0xFFFF);
    report(number, inserts,
           {std::string_view(offset.data(), 4), "00",
            std::string_view(programName.data(), programName.size())});
}

[[gnu::noinline]] void FatalError(std::uint16_t number,
                                  std::initializer_list<std::string_view> inserts) {
    FatalErrorAt(__builtin_return_address(0), number, inserts);
}

}  // namespace runsupport

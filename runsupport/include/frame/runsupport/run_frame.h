#pragma once
// The frame every program runs in: its command tail, its return code and
// exit status, the end of the run and the report of a fatal error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "runsupport/file_status.h"
#include "runsupport/message_numbers.h"

namespace runsupport {

// The command tail as the program receives it: the length as a 16-bit
// big-endian value, then up to 127 raw tail bytes.
struct ParmArea {
    std::array<std::uint8_t, 129> bytes{};

    [[nodiscard]] std::uint8_t length() const { return bytes[1]; }
    // Tail byte k, counted from 1, lies at offset k + 1: a program takes its
    // fields from there (the key from tail byte 2, say) and may work on them
    // in place.
    [[nodiscard]] std::uint8_t* tailFrom(unsigned k) { return bytes.data() + k + 1; }
    [[nodiscard]] const std::uint8_t* tailFrom(unsigned k) const { return bytes.data() + k + 1; }
};

// The program's result; its low 8 bits become the exit status.
extern std::uint16_t ReturnCode;

// Called once at the program's entry, before anything else: ReturnCode and
// ExceptionIndicator are 0, and the list of open files is empty.
void StartRun();
// Copies the command tail into `area` and sets ReturnCode to 0.
void GetParmArea(ParmArea& area);
// Closes every open file and ends the process with ReturnCode AND 0xFF.
[[noreturn]] void EndRun();
// Reports message `number` with up to nine inserts on standard error, then
// ends the run with exit status 99. The location line names the caller.
[[noreturn]] void FatalError(std::uint16_t number, std::initializer_list<std::string_view> inserts);
// The same for a function that reports on behalf of its caller: the
// location line names `place`, a code address of the program.
[[noreturn]] void FatalErrorAt(const void* place, std::uint16_t number,
                               std::initializer_list<std::string_view> inserts);

// What a program prints when asked (its usage and version, a listing), on
// standard output. False when not all the bytes were taken.
[[nodiscard]] bool WriteStandardOutput(std::span<const std::uint8_t> bytes);
// A program's own messages, on standard error; a failure there is not seen.
void WriteStandardError(std::span<const std::uint8_t> bytes);
// Memory for a program's own use; nothing when there is none left.
[[nodiscard]] void* GetMemory(std::size_t bytes);
void FreeMemory(void* block);

// What became of the directory of a host path given as the argument.
enum class DirectoryChange : std::uint8_t {
    Entered,  // entered, or the argument names no directory
    Missing,  // there is no such directory
    Refused,  // it may not be entered, or the host failed otherwise
    TooLong,  // the path, or a name in it, is longer than a host takes
};

struct HostPathDirectory {
    DirectoryChange change = DirectoryChange::Entered;
    std::string_view directory;  // as the argument spells it; "" for none
};

// For a program whose one argument may be a host path (./kestavl.abc,
// /jobs/run1/ABC) as well as a key or a DOS name: the command tail becomes
// the name after the argument's last slash, and the directory before it is
// made the current one, walked by the host's trust rule. Made before the
// info request is answered and before StartRun, since it decides what the
// tail says. Where the host takes no host path (Windows) the tail stays
// as it is and nothing is entered.
[[nodiscard]] HostPathDirectory EnterHostPathDirectory();
// How a line of text ends on the console: CR LF on Windows, LF elsewhere.
[[nodiscard]] std::string_view ConsoleLineEnd();
// Asks the host to end the run at once and quietly when the reader of
// standard output goes away (a listing piped into a reader that stops
// early), instead of failing the write. Files still report such a failure.
void EndRunWhenOutputReaderGoes();

// Called first thing at the program's entry. An exception that no code
// catches, which in these programs is an allocation that failed (the C++
// library reports that as std::bad_alloc), ends the run with the fatal
// report of message 10 instead of an abort. The report is written where
// the exception was thrown, before anything is unwound, so that the files
// still open are closed as after any fatal error.
void ReportUncaughtExceptions();

// The program name that the location line of a fatal report shows, padded
// to eight characters. Set by the program before StartRun.
void SetProgramName(std::string_view name);

}  // namespace runsupport

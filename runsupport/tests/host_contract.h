#pragma once
// The host contract: DOS calls with their arguments and what a host must
// give for them, written once and run against every host (the fake of the
// tests, the POSIX host in a scratch directory, the Windows host). What is
// expected is what DOS gives; a host that answers otherwise is mended.
//
// A case puts files in place, then runs its steps in order. Each step is one
// DOS call and its outcome: the value it gives, or the DOS error it fails
// with (and that the extended error then reports). Handles are written as
// the numbers DOS hands out, 5 for the first file.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dos_calls.h"
#include "runsupport/dos_host.h"

namespace kestav::testing {

// The access bytes of the open call that the cases use most, by what the
// record layer uses them for.
inline constexpr std::uint8_t Input =
    dos_access::Read | dos_access::DenyWrite;                                  // 20h, the scan file
inline constexpr std::uint8_t Look = dos_access::Read | dos_access::DenyNone;  // 40h, a first look
inline constexpr std::uint8_t Hold =
    dos_access::ReadWrite | dos_access::DenyAll;  // 12h, before a create
inline constexpr std::uint8_t WriteOnly = dos_access::Write | dos_access::DenyNone;  // 41h

// What is there before the first call. Names are DOS names in the current
// directory, such as "a.wrk" or "sub\\a.wrk".
struct Entry {
    enum class Kind : std::uint8_t { File, ReadOnlyFile, Directory, NullDevice };
    Kind kind = Kind::File;
    std::string name;
    std::string bytes;
};

Entry file(std::string name, std::string bytes);
// A file with the DOS read-only attribute.
Entry readOnlyFile(std::string name, std::string bytes);
Entry directory(std::string name);
// The null device, under the name "nul": it takes every byte and gives none.
Entry nullDevice();

// What the device word must say.
enum class Word : std::uint8_t {
    Any,
    Device,    // bit 7: a character device
    DiskFile,  // bit 7 clear, the drive number (0 for A) in bits 0 to 5
};

struct Step {
    HostCall call = HostCall::Open;
    bool checksDisk = false;   // not a call: what the file holds on disk at this point
    std::string name;          // open, the creates, on disk
    std::uint8_t access = 0;   // open
    DosHandle handle = 0;      // the calls on a handle
    std::uint32_t number = 0;  // seek: the offset; read: the count
    std::string bytes;         // write: what it writes; read: what comes; on disk: what is there

    // The outcome.
    std::uint16_t value = 0;
    DosError error = dos_error::None;
    Word word = Word::Any;
    bool absent = false;  // on disk: there is no such file

    // A call that succeeds with `result` in AX: the handle, the byte count,
    // the low word of the position, the error number.
    Step gives(std::uint16_t result) const;
    // A read that succeeds with these bytes.
    Step gives(std::string readBytes) const;
    // A call that succeeds with a value nobody looks at (close, date and time).
    Step succeeds() const;
    Step fails(DosError dosError) const;
    Step is(Word expected) const;
};

Step open(std::string name, std::uint8_t access);
Step createNew(std::string name);
Step create(std::string name);
Step read(DosHandle handle, std::uint16_t count);
Step write(DosHandle handle, std::string bytes);
Step seek(DosHandle handle, std::uint32_t offset);
Step close(DosHandle handle);
Step deviceWord(DosHandle handle);
Step fileDateTime(DosHandle handle);
Step extendedError();
Step onDisk(std::string name, std::string bytes);
Step notOnDisk(std::string name);

struct ContractCase {
    std::string name;  // the test's name
    std::vector<Entry> before;
    std::vector<Step> steps;
};

// The table.
const std::vector<ContractCase>& contractCases();

// A failing case shows its name.
void PrintTo(const ContractCase& c, std::ostream* out);

// One step as a test failure names it, such as `open("a.wrk", 0x20)`.
std::string describe(const Step& step);

// What a host under contract stands on: a place of its own for files, and
// the host. Each host's contract test program defines makeContractWorld().
class ContractWorld {
public:
    virtual ~ContractWorld() = default;
    virtual DosHost& host() = 0;
    virtual void add(const Entry& entry) = 0;
    // The bytes of the file `name`; nothing when there is no such file.
    virtual std::optional<std::string> contents(const std::string& name) = 0;
};

// A world with no files in it yet, for one case.
std::unique_ptr<ContractWorld> makeContractWorld();

}  // namespace kestav::testing

// The table of the host contract. Each case says in its comment what DOS
// does, and so what every host must give: the fake of the tests, the POSIX
// host and the Windows host.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host_contract.h"

namespace kestav::testing {
namespace {

using namespace std::string_literals;
namespace error = dos_error;

// `count` opens of `name` that take the handles from 5 up.
std::vector<Step> opensFromFive(const std::string& name, std::uint8_t access, int count) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(open(name, access).gives(static_cast<std::uint16_t>(5 + i)));
    return steps;
}

std::vector<Step> join(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::vector<ContractCase> makeCases() {
    return {
        // DOS hands out the lowest free handle, so a file opened again after
        // a close gets the handle given back, not the one after the last
        // handed out.
        {"AReopenedFileGetsTheLowestFreeHandle",
         {file("a.wrk", "abc"), file("b.wrk", "")},
         {
             open("a.wrk", Input).gives(5),
             open("b.wrk", Input).gives(6),
             close(5).succeeds(),
             open("a.wrk", Input).gives(5),
             open("b.wrk", Look).gives(7),
         }},

        // Access 0 to 2 in bits 0 to 2 and sharing 0 to 4 in bits 4 to 6
        // are valid; anything else is invalid access code, 12, and the file
        // is not touched. Bit 7 (not inherited) changes nothing. Access 3 to
        // 7 and sharing 5 to 7 are among the invalid codes.
        {"AccessCodes",
         {file("a.wrk", "abc")},
         {
             open("a.wrk", 0x00).gives(5),
             open("a.wrk", 0x01).gives(6),
             open("a.wrk", 0x02).gives(7),
             open("a.wrk", 0x80).gives(8),
             open("a.wrk", 0x03).fails(error::InvalidAccessCode),
             open("a.wrk", 0x07).fails(error::InvalidAccessCode),
             open("a.wrk", 0x50).fails(error::InvalidAccessCode),
             open("a.wrk", 0x70).fails(error::InvalidAccessCode),
             onDisk("a.wrk", "abc"),
         }},

        // A handle opened for reading refuses a write with access denied, 5,
        // not a general failure, and the file keeps its bytes.
        {"WriteOnAReadOnlyHandle",
         {file("a.wrk", "abc")},
         {
             open("a.wrk", Input).gives(5),
             write(5, "x").fails(error::AccessDenied),
             read(5, 10).gives("abc"),
             onDisk("a.wrk", "abc"),
         }},

        // And one opened for writing refuses a read with access denied, 5;
        // nothing is read.
        {"ReadOnAWriteOnlyHandle",
         {file("a.wrk", "abc")},
         {
             open("a.wrk", WriteOnly).gives(5),
             read(5, 10).fails(error::AccessDenied),
             write(5, "X").gives(1),
             onDisk("a.wrk", "Xbc"),
         }},

        // A missing file is 2; a directory on the way that is missing, or
        // is a file, is 3, whatever the call.
        {"MissingFileAndPath",
         {file("a.wrk", "abc")},
         {
             open("missing.wrk", Input).fails(error::FileNotFound),
             open("missing.wrk", Look).fails(error::FileNotFound),
             open("missing.wrk", Hold).fails(error::FileNotFound),
             open("nodir\\a.wrk", Input).fails(error::PathNotFound),
             open("a.wrk\\b.wrk", Input).fails(error::PathNotFound),
             create("nodir\\a.wrk").fails(error::PathNotFound),
             createNew("nodir\\a.wrk").fails(error::PathNotFound),
             notOnDisk("missing.wrk"),
         }},

        // A directory is not a file: opening it, for any access, and
        // creating over it are access denied, 5; a create-new finds the
        // name taken, 80: a directory's name is a name in use, and no file
        // is made beside it.
        {"ADirectoryIsNoFile",
         {directory("sub")},
         {
             open("sub", Input).fails(error::AccessDenied),
             open("sub", Look).fails(error::AccessDenied),
             open("sub", Hold).fails(error::AccessDenied),
             create("sub").fails(error::AccessDenied),
             createNew("sub").fails(error::FileExists),
             open("sub\\a.wrk", Input).fails(error::FileNotFound),
         }},

        // Create-new (5Bh) fails with 80 over a file that exists and leaves
        // it alone; a new file is open for reading and writing.
        {"CreateNewMakesOnlyNewFiles",
         {file("a.wrk", "old")},
         {
             createNew("a.wrk").fails(error::FileExists),
             onDisk("a.wrk", "old"),
             createNew("new.wrk").gives(5),
             write(5, "abc").gives(3),
             seek(5, 0).gives(0),
             read(5, 10).gives("abc"),
             close(5).succeeds(),
             onDisk("new.wrk", "abc"),
         }},

        // Create (3Ch) empties a file that exists and makes one that does
        // not, open for reading and writing.
        {"CreateEmptiesOrMakesTheFile",
         {file("a.wrk", "a longer old text")},
         {
             create("a.wrk").gives(5),
             onDisk("a.wrk", ""),
             write(5, "new").gives(3),
             close(5).succeeds(),
             onDisk("a.wrk", "new"),
             create("b.wrk").gives(5),
             close(5).succeeds(),
             onDisk("b.wrk", ""),
         }},

        // A read-only file may be read, not opened for writing or created
        // anew: 5, and its bytes stay.
        {"AReadOnlyFile",
         {readOnlyFile("ro.wrk", "old")},
         {
             open("ro.wrk", Hold).fails(error::AccessDenied),
             open("ro.wrk", WriteOnly).fails(error::AccessDenied),
             create("ro.wrk").fails(error::AccessDenied),
             open("ro.wrk", Input).gives(5),
             read(5, 10).gives("old"),
             onDisk("ro.wrk", "old"),
         }},

        // While one handle reads a file denying writes, another may read it
        // too, but not hold it or create it anew: sharing violation, 32, and
        // the bytes stay. The handle of a create holds its file against
        // everyone until it is closed.
        {"SharingBetweenHandles",
         {file("a.wrk", "scan")},
         {
             open("a.wrk", Input).gives(5),
             open("a.wrk", Input).gives(6),
             open("a.wrk", Hold).fails(error::SharingViolation),
             create("a.wrk").fails(error::SharingViolation),
             onDisk("a.wrk", "scan"),
             close(5).succeeds(),
             close(6).succeeds(),
             create("a.wrk").gives(5),
             open("a.wrk", Input).fails(error::SharingViolation),
             open("a.wrk", Hold).fails(error::SharingViolation),
             create("a.wrk").fails(error::SharingViolation),
             close(5).succeeds(),
             open("a.wrk", Hold).gives(5),
         }},

        // A program holds at most 20 files, handles 5 to 24. With none free
        // every open and create fails with too many open files, 4, before it
        // looks at the file: a missing file gives 4, not 2, the file of the
        // create-new is not made and that of the create is not emptied.
        {"TooManyOpenFiles",
         {file("one.wrk", "1"), file("old.wrk", "keep")},
         join(opensFromFive("one.wrk", Look, 20),
              {
                  open("one.wrk", Look).fails(error::TooManyOpenFiles),
                  open("missing.wrk", Look).fails(error::TooManyOpenFiles),
                  createNew("two.wrk").fails(error::TooManyOpenFiles),
                  create("two.wrk").fails(error::TooManyOpenFiles),
                  create("old.wrk").fails(error::TooManyOpenFiles),
                  notOnDisk("two.wrk"),
                  onDisk("old.wrk", "keep"),
                  close(12).succeeds(),
                  open("one.wrk", Look).gives(12),
              })},

        // The device word (4400h) of a disk file has bit 7 clear and the
        // drive in bits 0 to 5; that of a character device has bit 7 set.
        // The null device takes every byte and gives none, however it was
        // opened: a read of it opened for reading gives 0 bytes, not an
        // error.
        {"DeviceWord",
         {file("a.wrk", "abc"), nullDevice()},
         {
             open("a.wrk", Input).gives(5),
             deviceWord(5).is(Word::DiskFile),
             open("nul", Hold).gives(6),
             deviceWord(6).is(Word::Device),
             write(6, "abc").gives(3),
             read(6, 10).gives(""),
             create("nul").gives(7),
             deviceWord(7).is(Word::Device),
             write(7, "x").gives(1),
         }},

        // A seek (42h, method 0) gives the low word of the new position,
        // even past the end; a read gives what is there up to the end and
        // then 0 bytes, without an error; a write past the end fills the
        // gap with NUL bytes.
        {"SeekAndReadAtTheEnd",
         {file("a.wrk", "0123456789")},
         {
             open("a.wrk", Hold).gives(5),
             seek(5, 4).gives(4),
             read(5, 3).gives("456"),
             read(5, 100).gives("789"),
             read(5, 100).gives(""),
             seek(5, 20).gives(20),
             read(5, 10).gives(""),
             seek(5, 0x12345).gives(0x2345),
             seek(5, 12).gives(12),
             write(5, "X").gives(1),
             close(5).succeeds(),
             onDisk("a.wrk", "0123456789\0\0X"s),
         }},

        // The extended error (59h) is the error of the most recent failed
        // call; a call that succeeds leaves it.
        {"ExtendedErrorAfterAFailure",
         {file("a.wrk", "abc")},
         {
             open("missing.wrk", Input).fails(error::FileNotFound),
             extendedError().gives(error::FileNotFound),
             open("a.wrk", Input).gives(5),
             read(5, 1).gives("a"),
             extendedError().gives(error::FileNotFound),
             createNew("a.wrk").fails(error::FileExists),
             extendedError().gives(error::FileExists),
         }},

        // A handle that is not open, or beyond the 20 of a program, is
        // invalid, 6, for every call on a handle, a write among them.
        {"InvalidHandles",
         {file("a.wrk", "abc")},
         {
             read(5, 1).fails(error::InvalidHandle),
             write(25, "x").fails(error::InvalidHandle),
             seek(30, 0).fails(error::InvalidHandle),
             deviceWord(25).fails(error::InvalidHandle),
             fileDateTime(5).fails(error::InvalidHandle),
             open("a.wrk", Input).gives(5),
             fileDateTime(5).succeeds(),
             close(5).succeeds(),
             close(5).fails(error::InvalidHandle),
             read(5, 1).fails(error::InvalidHandle),
             onDisk("a.wrk", "abc"),
         }},

        // DOS names are found whatever their case, on disk and in the call.
        {"NamesWhateverTheirCase",
         {file("FLIST.WRK", "upper"), file("kestavl.abc", "lower")},
         {
             open("flist.wrk", Input).gives(5),
             read(5, 10).gives("upper"),
             open("KESTAVL.ABC", Look).gives(6),
             read(6, 10).gives("lower"),
         }},

        // A full stop at the end of a name is the empty extension: "flist."
        // is the file flist.
        {"AFullStopEndsANameWithoutExtension",
         {file("flist", "x")},
         {
             open("flist.", Input).gives(5),
             read(5, 10).gives("x"),
             create("new.").gives(6),
             close(6).succeeds(),
             onDisk("new", ""),
         }},
    };
}

}  // namespace

const std::vector<ContractCase>& contractCases() {
    static const std::vector<ContractCase> cases = makeCases();
    return cases;
}

void PrintTo(const ContractCase& c, std::ostream* out) { *out << c.name; }

Entry file(std::string name, std::string bytes) {
    return {Entry::Kind::File, std::move(name), std::move(bytes)};
}
Entry readOnlyFile(std::string name, std::string bytes) {
    return {Entry::Kind::ReadOnlyFile, std::move(name), std::move(bytes)};
}
Entry directory(std::string name) { return {Entry::Kind::Directory, std::move(name), {}}; }
Entry nullDevice() { return {Entry::Kind::NullDevice, "nul", {}}; }

Step Step::gives(std::uint16_t result) const {
    Step s = *this;
    s.value = result;
    return s;
}
Step Step::gives(std::string readBytes) const {
    Step s = *this;
    s.value = static_cast<std::uint16_t>(readBytes.size());
    s.bytes = std::move(readBytes);
    return s;
}
Step Step::succeeds() const { return *this; }
Step Step::fails(DosError dosError) const {
    Step s = *this;
    s.error = dosError;
    return s;
}
Step Step::is(Word expected) const {
    Step s = *this;
    s.word = expected;
    return s;
}

Step open(std::string name, std::uint8_t access) {
    Step s;
    s.call = HostCall::Open;
    s.name = std::move(name);
    s.access = access;
    return s;
}
Step createNew(std::string name) {
    Step s;
    s.call = HostCall::CreateNew;
    s.name = std::move(name);
    return s;
}
Step create(std::string name) {
    Step s;
    s.call = HostCall::Create;
    s.name = std::move(name);
    return s;
}
Step read(DosHandle handle, std::uint16_t count) {
    Step s;
    s.call = HostCall::Read;
    s.handle = handle;
    s.number = count;
    return s;
}
Step write(DosHandle handle, std::string bytes) {
    Step s;
    s.call = HostCall::Write;
    s.handle = handle;
    s.bytes = std::move(bytes);
    return s;
}
Step seek(DosHandle handle, std::uint32_t offset) {
    Step s;
    s.call = HostCall::Seek;
    s.handle = handle;
    s.number = offset;
    return s;
}
Step close(DosHandle handle) {
    Step s;
    s.call = HostCall::Close;
    s.handle = handle;
    return s;
}
Step deviceWord(DosHandle handle) {
    Step s;
    s.call = HostCall::DeviceInfo;
    s.handle = handle;
    return s;
}
Step fileDateTime(DosHandle handle) {
    Step s;
    s.call = HostCall::FileDateTime;
    s.handle = handle;
    return s;
}
Step extendedError() {
    Step s;
    s.call = HostCall::ExtendedError;
    return s;
}
Step onDisk(std::string name, std::string bytes) {
    Step s;
    s.checksDisk = true;
    s.name = std::move(name);
    s.bytes = std::move(bytes);
    return s;
}
Step notOnDisk(std::string name) {
    Step s;
    s.checksDisk = true;
    s.name = std::move(name);
    s.absent = true;
    return s;
}

std::string describe(const Step& step) {
    char access[8];
    std::snprintf(access, sizeof access, "0x%02X", static_cast<unsigned>(step.access));
    const std::string handle = std::to_string(step.handle);
    const std::string name = "\"" + step.name + "\"";
    if (step.checksDisk) return (step.absent ? "notOnDisk(" : "onDisk(") + name + ")";
    switch (step.call) {
    case HostCall::Open: return "open(" + name + ", " + access + ")";
    case HostCall::CreateNew: return "createNew(" + name + ")";
    case HostCall::Create: return "create(" + name + ")";
    case HostCall::Read: return "read(" + handle + ", " + std::to_string(step.number) + ")";
    case HostCall::Write: return "write(" + handle + ", \"" + step.bytes + "\")";
    case HostCall::Seek: return "seek(" + handle + ", " + std::to_string(step.number) + ")";
    case HostCall::Close: return "close(" + handle + ")";
    case HostCall::DeviceInfo: return "deviceWord(" + handle + ")";
    case HostCall::FileDateTime: return "fileDateTime(" + handle + ")";
    case HostCall::ExtendedError: return "extendedError()";
    case HostCall::Allocate:
    case HostCall::ChangeDirectory: break;  // no step of the contract makes these
    }
    return "?";
}

}  // namespace kestav::testing

#pragma once
// The part of the DOS services that every host answers the same way: the
// error of the last failed call, the command tail and a host path given as
// the one argument, the table of open files, seek and the device word, and
// a read handed on to a file or a stream. A host derives from HostShell<Host, Slot>, names itself
// as `Host`, and gives the reads of its system:
//   DosResult readFile(Slot&, std::uint8_t* buffer, std::uint16_t count);
//   DosResult readStream(Slot&, std::uint8_t* buffer, std::uint16_t count);
// `Slot` is what it keeps for one open file, an OpenFile with its own
// system handle beside.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "handle_table.h"
#include "open_access.h"
#include "runsupport/dos_host.h"

namespace runsupport::host_core {

// What every host keeps for an open file.
struct OpenFile {
    OpenAccess access;           // what the DOS open asked for
    bool stream = false;         // it cannot be positioned: a pipe, a terminal, a device
    bool device = false;         // what the device test answers
    std::uint8_t drive = 'C';    // its letter, of a disk file
    std::uint64_t position = 0;  // where the next transfer starts
};

// Tries of an open whose file is replaced between the look at it and the
// open; more than a few means something keeps changing it.
inline constexpr int OpenTries = 8;

template <typename Host, typename Slot>
class HostShell : public DosHost {
public:
    DosResult read(DosHandle handle, std::uint8_t* buffer, std::uint16_t count) override {
        const auto [h, refusal] = handles_.find(handle, Transfer::Read);
        if (h == nullptr) return fail(refusal);
        Host& host = static_cast<Host&>(*this);
        return h->stream ? host.readStream(*h, buffer, count) : host.readFile(*h, buffer, count);
    }

    // Every host keeps the position itself: a transfer names where it
    // starts, and a stream replays its last read (see StreamReplay).
    DosResult seek(DosHandle handle, std::uint32_t offset) override {
        Slot* h = openSlot(handle);
        if (h == nullptr) return DosResult::fail(dos_error::InvalidHandle);
        h->position = offset;
        return DosResult::ok(static_cast<std::uint16_t>(offset & 0xFFFF));
    }

    DosResult deviceInfo(DosHandle handle) override {
        const Slot* h = openSlot(handle);
        if (h == nullptr) return DosResult::fail(dos_error::InvalidHandle);
        return DosResult::ok(h->device ? DeviceWordIsDevice : deviceWordOfDrive(h->drive));
    }

    DosError extendedError() override { return lastError_; }
    std::span<const std::uint8_t> commandTail() override { return {tail_.data(), tailLength_}; }

    // The argument is cut in place to its directory, so that nothing is
    // allocated; it is taken once, a second call finds no argument.
    const char* takeHostPathArgument() override {
        const std::size_t slash = argumentTaken_ ? std::string::npos : soleArgument_.rfind('/');
        if (slash == std::string::npos) return "";
        argumentTaken_ = true;
        const std::string_view name = std::string_view(soleArgument_).substr(slash + 1);
        tailLength_ = std::min(name.size() + 1, CommandTailLimit);
        tail_[0] = ' ';
        std::copy_n(name.begin(), tailLength_ - 1, tail_.begin() + 1);
        soleArgument_.resize(slash);
        // "/kestavl.abc" lies in the root directory.
        return slash == 0 ? "/" : soleArgument_.c_str();
    }

protected:
    HostShell() = default;

    // The tail is taken as it is, cut at 127 bytes.
    void setCommandTail(std::span<const std::uint8_t> tail) {
        tailLength_ = std::min(tail.size(), CommandTailLimit);
        std::copy_n(tail.begin(), tailLength_, tail_.begin());
    }

    // The program's one argument whole, kept for takeHostPathArgument by a
    // host that is handed the arguments one by one; "" for none.
    void keepSoleArgument(std::string argument) {
        soleArgument_ = std::move(argument);
        argumentTaken_ = false;
    }

    DosResult fail(DosError error) {
        lastError_ = error;
        return DosResult::fail(error);
    }

    // The slot of an open handle; nullptr, the call failed with invalid
    // handle, for any other.
    Slot* openSlot(DosHandle handle) {
        Slot* h = handles_.find(handle);
        if (h == nullptr) fail(dos_error::InvalidHandle);
        return h;
    }

    // No exception leaves a host call: `call` (a path, a directory listing)
    // that finds no memory fails as DOS fails it.
    template <typename Call>
    DosResult failingWithoutMemory(Call&& call) {
        try {
            return call();
        } catch (const std::bad_alloc&) {
            return fail(dos_error::InsufficientMemory);
        }
    }

    HandleTable<Slot> handles_;

private:
    std::array<std::uint8_t, CommandTailLimit> tail_{};
    std::size_t tailLength_ = 0;
    std::string soleArgument_;
    bool argumentTaken_ = false;
    DosError lastError_ = dos_error::None;
};

}  // namespace runsupport::host_core

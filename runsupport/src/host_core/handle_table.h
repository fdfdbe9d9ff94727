#pragma once
// The table of a program's open files, as every host keeps it: handles 0 to
// 4 are the standard devices, a program's files get the handles from 5 up,
// always the lowest free one, and at most 20 are open at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "runsupport/dos_host.h"

namespace runsupport::host_core {

// What a read or a write call asks of a handle.
enum class Transfer : std::uint8_t { Read, Write };

// `Slot` is what a host keeps for one open file.
template <typename Slot>
class HandleTable {
public:
    // True when all 20 handles are taken. A host asks before it opens or
    // creates anything, so that a call that cannot get a handle leaves the
    // disk as it was.
    [[nodiscard]] bool full() const { return count() == slots_.size(); }

    // Enters `slot` under the lowest free handle and returns that handle;
    // the table must not be full.
    DosHandle add(Slot slot) {
        std::size_t i = 0;
        while (slots_[i].has_value()) ++i;
        slots_[i].emplace(std::move(slot));
        return static_cast<DosHandle>(FirstFileHandle + i);
    }

    // The slot of an open handle; nullptr for a handle that is not open or
    // not a file handle at all.
    Slot* find(DosHandle handle) {
        if (handle < FirstFileHandle || handle - std::size_t{FirstFileHandle} >= slots_.size())
            return nullptr;
        std::optional<Slot>& slot = slots_[handle - std::size_t{FirstFileHandle}];
        return slot.has_value() ? &*slot : nullptr;
    }

    // What a read or a write finds under a handle: the slot, or nullptr
    // and the DOS error the call fails with, as DOS answers it: 6 for a
    // handle that is not open, 5 for one not opened for that transfer.
    // `Slot` has the open call's `access` (OpenAccess).
    struct Found {
        Slot* slot;
        DosError error;
    };
    Found find(DosHandle handle, Transfer transfer) {
        Slot* slot = find(handle);
        if (slot == nullptr) return {nullptr, dos_error::InvalidHandle};
        const bool allowed = transfer == Transfer::Read ? slot->access.read : slot->access.write;
        return allowed ? Found{slot, dos_error::None} : Found{nullptr, dos_error::AccessDenied};
    }

    // Frees an open handle and hands back what it held.
    Slot remove(DosHandle handle) {
        std::optional<Slot>& slot = slots_[handle - std::size_t{FirstFileHandle}];
        Slot held = std::move(*slot);
        slot.reset();
        return held;
    }

    [[nodiscard]] std::size_t count() const {
        std::size_t n = 0;
        for (const std::optional<Slot>& slot : slots_) {
            if (slot.has_value()) ++n;
        }
        return n;
    }

    // Calls `visit` with each open slot, lowest handle first.
    template <typename Visit>
    void forEachOpen(Visit&& visit) {
        for (std::optional<Slot>& slot : slots_) {
            if (slot.has_value()) visit(*slot);
        }
    }

private:
    std::array<std::optional<Slot>, FileHandleLimit> slots_{};
};

}  // namespace runsupport::host_core

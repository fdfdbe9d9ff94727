#pragma once
// The access byte of the open call (3Dh) as DOS reads it, the same for every
// host.

#include <cstdint>
#include <optional>

#include "runsupport/dos_host.h"

namespace runsupport::host_core {

// What others may do with a file while a handle holds it.
enum class Sharing : std::uint8_t {
    Compatibility,  // sharing bits 0: no sharing rule of its own
    DenyAll,
    DenyWrite,
    DenyRead,
    DenyNone,
};

// What one open asked for. A transfer that the handle was not opened for is
// refused with access denied, as DOS refuses it.
struct OpenAccess {
    bool read = false;
    bool write = false;
    Sharing sharing = Sharing::Compatibility;
};

// The access byte read as DOS reads it; nothing for the bytes that DOS
// refuses with invalid access code (12): access 3 to 7 in bits 0 to 2, or
// sharing 5 to 7 in bits 4 to 6. Bit 3 is left alone, and bit 7 (the handle
// is not inherited) means nothing to a program that starts no other.
std::optional<OpenAccess> openAccessOf(std::uint8_t access);

// What the create calls (3Ch, 5Bh) give: read and write, and nobody else
// may open the file until the handle is closed. That is how an output file
// is held through the handle of its create.
inline constexpr OpenAccess CreatedAccess{true, true, Sharing::DenyAll};

// An open for reading that denies others writing: the scan file's, held to
// the input side's rule. Every other open, the look at an output file
// (deny none) among them, and both creates are on the output side.
constexpr bool isInputOpen(OpenAccess access) {
    return access.read && !access.write && access.sharing != Sharing::DenyNone;
}

}  // namespace runsupport::host_core

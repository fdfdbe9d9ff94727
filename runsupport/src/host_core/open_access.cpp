/*
 * Splits the access byte into two independent fields, transfer and sharing, and gives nothing as
 * soon as either holds a value without a case.
 */
#include "open_access.h"

namespace runsupport::host_core {

std::optional<OpenAccess> openAccessOf(std::uint8_t access) {
    OpenAccess result;
    switch (access & dos_access::AccessMask) {
    case dos_access::Read: result.read = true; break;
    case dos_access::Write: result.write = true; break;
    case dos_access::ReadWrite: result.read = result.write = true; break;
    default: return std::nullopt;
    }
    // Bits 3 and 7 lie outside both masks, so 0xC2 gives the same as 0x42: read and write,
    // DenyNone.
    switch (access & dos_access::SharingMask) {
    case 0x00: result.sharing = Sharing::Compatibility; break;
    case dos_access::DenyAll: result.sharing = Sharing::DenyAll; break;
    case dos_access::DenyWrite: result.sharing = Sharing::DenyWrite; break;
    case dos_access::DenyRead: result.sharing = Sharing::DenyRead; break;
    case dos_access::DenyNone: result.sharing = Sharing::DenyNone; break;
    default: return std::nullopt;
    }
    return result;
}

}  // namespace runsupport::host_core

/*
 * useHost() must come before host(), which dereferences the one pointer kept here.
 */
#include "runsupport/dos_host.h"

namespace runsupport {
namespace {
DosHost* current = nullptr;
}

DosHost& host() { return *current; }
void useHost(DosHost& h) { current = &h; }
bool hostInUse() { return current != nullptr; }

}  // namespace runsupport

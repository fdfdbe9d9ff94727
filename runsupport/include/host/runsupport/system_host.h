#pragma once
// The host of the machine the program runs on, chosen when it is built.

#include "runsupport/dos_host.h"

namespace runsupport {

// Built once from the program's arguments; lives until the process ends.
DosHost& systemHost(int argc, char** argv);

}  // namespace runsupport

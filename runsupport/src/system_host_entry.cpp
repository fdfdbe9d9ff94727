#include "runsupport/system_host_entry.h"

#include "runsupport/dos_host.h"
#include "runsupport/system_host.h"

namespace runsupport {

void UseSystemHost(int argc, char** argv) { useHost(systemHost(argc, argv)); }

}  // namespace runsupport

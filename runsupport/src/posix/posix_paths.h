#pragma once
// DOS paths on a POSIX file system: drive C is the current directory,
// backslashes separate directories, and names are found whatever their case.

#include <string>

#include "runsupport/dos_host.h"

namespace runsupport::posix {

struct HostPath {
    std::string path;     // relative to the current directory
    bool exists = false;  // the last component names an existing entry
};

// Maps `dosPath` onto the host. Fails with PathNotFound when the drive is not
// C or a directory on the way does not exist.
DosError resolveDosPath(const char* dosPath, HostPath& out);

// The host spelling of `dosPath` without looking at the disk, for a path
// that does not resolve (a missing directory, another drive).
std::string spellDosPath(const char* dosPath);

// The DOS error number for an errno value.
DosError dosErrorFromErrno(int error);

}  // namespace runsupport::posix

#pragma once
// What a program's main takes from the host of the machine it runs on: the
// host itself stays out of the program's sight.

namespace runsupport {

// Builds the system's host once from the program's arguments and makes it
// the host of the run; it lives until the process ends.
void UseSystemHost(int argc, char** argv);

}  // namespace runsupport

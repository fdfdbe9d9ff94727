#pragma once
// KESTAV1 run on the fake host, with what a caller of the program could
// see: the exit status, standard error and standard output, the list file.

#include "bytes.h"
#include "dos_names.h"
#include "program_on_fake.h"
#include "programs.h"

namespace kestav::testing {

using ListBuilderRun = ProgramOnFake<ListBuilder>;

}  // namespace kestav::testing

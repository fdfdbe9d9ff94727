#pragma once
// KESTAV1 run on the fake host, with what a caller of the program could
// see: the exit status, standard error and standard output, the list file.

#include "bytes.h"
#include "program_on_fake.h"
#include "programs.h"

namespace listbuild::testing {

using kestav::testing::Bytes;
using kestav::testing::bytesOf;
using kestav::testing::FakeDosHost;
using kestav::testing::ListFileABC;

// The name the fake host gives the scan file of key ABC.
inline const std::string ScanFileABC = "C:flistabc.wrk";

using ListBuilderRun = kestav::testing::ProgramOnFake<kestav::testing::ListBuilder>;

}  // namespace listbuild::testing

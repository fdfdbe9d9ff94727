#pragma once
// The DOS names that the record layer makes of the name fields of key ABC,
// FLISTABC.WRK[B] and KESTAVL.ABC[N] or [U]: drive C, which the fake host
// and the tests' hosts give as the current drive, and the name in lower
// case.

namespace kestav::testing {

inline constexpr char ScanFileABC[] = "C:flistabc.wrk";
inline constexpr char ListFileABC[] = "C:kestavl.abc";

}  // namespace kestav::testing

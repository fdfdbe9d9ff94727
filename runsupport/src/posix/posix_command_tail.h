#pragma once
// The command tail of a POSIX process. A POSIX program gets its arguments
// one by one, so the tail that a DOS program found in its program segment
// prefix is rebuilt from them.

#include <cstdint>
#include <vector>

namespace runsupport::posix {

// The command tail a DOS program would get for these arguments: one blank,
// then the arguments joined by single blanks, cut at the tail limit.
std::vector<std::uint8_t> commandTailOf(int argc, char** argv);

}  // namespace runsupport::posix

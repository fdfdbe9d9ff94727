// The entry point that libFuzzer calls, the same for every target: each
// target's checkOneInput says what must hold for one input.

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return kestav::testing::checkOneInput(data, size);
}

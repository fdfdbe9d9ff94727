#pragma once
// What a fuzz target does when something that must hold does not: say
// what, and abort, so that libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kestav::testing {

// Each target's check of one input, called by the one entry point of
// libFuzzer (fuzz_entry.cpp); returns 0, or aborts through FUZZ_CHECK.
int checkOneInput(const std::uint8_t* data, std::size_t size);

}  // namespace kestav::testing

#define FUZZ_CHECK(condition, ...)                                  \
    do {                                                            \
        if (!(condition)) {                                         \
            std::fprintf(stderr, "check failed: %s: ", #condition); \
            std::fprintf(stderr, __VA_ARGS__);                      \
            std::fprintf(stderr, "\n");                             \
            std::abort();                                           \
        }                                                           \
    } while (false)

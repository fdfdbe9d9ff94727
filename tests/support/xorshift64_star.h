#pragma once

// xorshift64*, the random numbers of the scan-file generators
// (bench/make_scan_file.cpp, tests/cross/random_scan_file.cpp): fast, and
// the same numbers from the same starting state on every machine, so that a
// scan file made from a seed is the same file everywhere. Header-only: the
// generators are built with g++ alone by the scripts that use them.

#include <cstddef>
#include <cstdint>

class Xorshift64Star {
public:
    // 2^64 divided by the golden ratio: an odd number whose multiples lie
    // far apart, so seeds 1, 2, 3 times it start far apart.
    static constexpr std::uint64_t Spread = 0x9E3779B97F4A7C15u;

    // A zero state never leaves zero, so it starts at Spread instead.
    explicit Xorshift64Star(std::uint64_t state) : state_(state == 0 ? Spread : state) {}

    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Du;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

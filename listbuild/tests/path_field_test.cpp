// The searches in a path field, against the byte-by-byte searches they
// stand for, on fields of every NUL and backslash position and on random
// fields.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "path_field.h"

namespace kestav::testing {
namespace {

using namespace listbuild;

using Field = std::array<std::uint8_t, PathWidth>;

std::uint16_t pathLengthByBytes(const Field& f) {
    std::uint16_t at = 0;
    while (at < PathWidth && f[at] != 0) ++at;
    return at;
}

std::uint16_t nameStartByBytes(const Field& f, std::uint16_t length) {
    for (std::uint16_t at = length; at > 0; --at) {
        if (f[at - 1u] == '\\') return at;
    }
    return 0;
}

void expectBothAgree(const Field& f) {
    const std::uint16_t length = pathLengthByBytes(f);
    ASSERT_EQ(pathLength(f.data()), length);
    for (std::uint16_t l = 0; l <= PathWidth; ++l) {
        Field copied;
        copied.fill(0xEE);
        copyPath(copied.data(), f.data(), l);
        for (std::uint16_t i = 0; i < PathWidth; ++i) {
            ASSERT_EQ(copied[i], i < l ? f[i] : 0) << "length " << l << ", byte " << i;
        }
    }
    for (std::uint16_t l = 0; l <= PathWidth; ++l) {
        ASSERT_EQ(nameStart(f.data(), l), nameStartByBytes(f, l)) << "length " << l;
    }
}

TEST(PathField, EveryPositionOfTheNulAndTheBackslash) {
    for (int nul = -1; nul < PathWidth; ++nul) {
        for (int backslash = -1; backslash < PathWidth; ++backslash) {
            SCOPED_TRACE(::testing::Message()
                         << "NUL at " << nul << ", backslash at " << backslash);
            Field f;
            f.fill('A');
            if (backslash >= 0) f[static_cast<std::size_t>(backslash)] = '\\';
            if (nul >= 0) f[static_cast<std::size_t>(nul)] = 0;
            expectBothAgree(f);
        }
    }
}

TEST(PathField, RandomFields) {
    std::mt19937 random(20261220);
    const std::uint8_t bytes[] = {0, '\\', 'A', '.', 0xFF, 0x80, ' '};
    for (int n = 0; n < 20000; ++n) {
        Field f;
        for (auto& b : f) b = bytes[random() % sizeof bytes];
        expectBothAgree(f);
    }
}

// Backslashes and bytes right before and after the field are not part of it.
TEST(PathField, IgnoresTheBytesAroundTheField) {
    std::array<std::uint8_t, std::size_t{3} * PathWidth> around{};
    around.fill('\\');
    std::uint8_t* field = around.data() + PathWidth;
    for (std::size_t i = 0; i < PathWidth; ++i) field[i] = 'B';
    EXPECT_EQ(pathLength(field), PathWidth);
    EXPECT_EQ(nameStart(field, PathWidth), 0);
}

// The form the tests above held to the byte-by-byte searches is the one
// the build was meant to have: a forced byte form that did not reach the
// header would leave the byte loops untested again.
TEST(PathField, TheBuildHasTheFormOfItsMachine) {
#if defined(KESTAV_PORTABLE_PATH_SEARCH)
    EXPECT_EQ(PathSearchForm, PathSearch::Bytes);
#elif defined(__x86_64__)
    EXPECT_EQ(PathSearchForm, PathSearch::Sse2);
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    EXPECT_EQ(PathSearchForm, PathSearch::Neon);
#else
    EXPECT_EQ(PathSearchForm, PathSearch::Bytes);
#endif
}

}  // namespace
}  // namespace kestav::testing

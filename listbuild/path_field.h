#pragma once
// The path at the start of a scan record: a NUL-terminated DOS path in a
// field of 66 bytes.
//
// The searches come in three forms: SSE2 on x86-64, NEON on little-endian
// ARM64, and the byte loops elsewhere. KESTAV_PORTABLE_PATH_SEARCH (the
// build option of the same name) takes the byte loops on every machine, so
// that they are compiled and tested where the vector forms would be.

#include <cstdint>
#include <cstring>

#include "listbuild/list_file.h"

#if defined(KESTAV_PORTABLE_PATH_SEARCH)
#define KESTAV_PATH_SEARCH_BYTES 1
#elif defined(__SSE2__)
#define KESTAV_PATH_SEARCH_SSE2 1
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KESTAV_PATH_SEARCH_NEON 1
#include <arm_neon.h>
#else
#define KESTAV_PATH_SEARCH_BYTES 1
#endif

namespace listbuild {

// A path record of the list file is the field itself.
inline constexpr std::uint16_t PathWidth = ListRecordSize;

enum class PathSearch { Bytes, Sse2, Neon };
// The form this build has.
inline constexpr PathSearch PathSearchForm =
#if defined(KESTAV_PATH_SEARCH_SSE2)
    PathSearch::Sse2;
#elif defined(KESTAV_PATH_SEARCH_NEON)
    PathSearch::Neon;
#else
    PathSearch::Bytes;
#endif

#if !defined(KESTAV_PATH_SEARCH_BYTES)
// Bit i set where byte i of the field's first 64 bytes is `byte`.
inline std::uint64_t matchesInFirst64(const std::uint8_t* field, std::uint8_t byte) {
#if defined(KESTAV_PATH_SEARCH_SSE2)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    const auto bits = [&](int at) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        return std::uint64_t{
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, wanted)))};
    };
    return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
#else
    // NEON has no movemask: each match keeps the weight of its place in its
    // 8-byte group, and three rounds of pairwise adds leave the 64 bits in
    // order, eight to a byte.
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t wanted = vdupq_n_u8(byte);
    const auto weighted = [&](int at) {
        return vandq_u8(vceqq_u8(vld1q_u8(field + at), wanted), weights);
    };
    const uint8x16_t quarters =
        vpaddq_u8(vpaddq_u8(weighted(0), weighted(16)), vpaddq_u8(weighted(32), weighted(48)));
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
#endif
}
#endif

// The path's length: the position of the field's first NUL, or 66 when it
// holds none. The search never leaves the field. The vector forms look at
// the first 64 bytes at once; the byte form uses memchr.
inline std::uint16_t pathLength(const std::uint8_t* field) {
#if !defined(KESTAV_PATH_SEARCH_BYTES)
    const std::uint64_t nuls = matchesInFirst64(field, 0);
    if (nuls != 0) return static_cast<std::uint16_t>(__builtin_ctzll(nuls));
    if (field[64] == 0) return 64;
    return field[65] == 0 ? 65 : PathWidth;
#else
    const void* nul = std::memchr(field, 0, PathWidth);
    return nul == nullptr
               ? PathWidth
               : static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(nul) - field);
#endif
}

// Puts the path of `length` bytes at the start of the field `from` into the
// 66-byte field `to`, NUL after it. `from` must hold 66 bytes. The vector
// forms move the bytes in 16-byte pieces, those past the path masked to NUL.
inline void copyPath(std::uint8_t* to, const std::uint8_t* from, std::uint16_t length) {
#if defined(KESTAV_PATH_SEARCH_SSE2)
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i sixteen = _mm_set1_epi8(16);
    __m128i left = _mm_set1_epi8(static_cast<char>(length));  // path bytes from this piece on
    for (int at = 0; at < 64; at += 16) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                         _mm_and_si128(piece, _mm_cmplt_epi8(positions, left)));
        left = _mm_sub_epi8(left, sixteen);
    }
    to[64] = length > 64 ? from[64] : 0;
    to[65] = length > 65 ? from[65] : 0;
#elif defined(KESTAV_PATH_SEARCH_NEON)
    const uint8x16_t positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const uint8x16_t sixteen = vdupq_n_u8(16);
    // Path bytes from this piece on; the subtraction stops at 0, so that a
    // short path leaves none for the pieces after it.
    uint8x16_t left = vdupq_n_u8(static_cast<std::uint8_t>(length));
    for (int at = 0; at < 64; at += 16) {
        vst1q_u8(to + at, vandq_u8(vld1q_u8(from + at), vcltq_u8(positions, left)));
        left = vqsubq_u8(left, sixteen);
    }
    to[64] = length > 64 ? from[64] : 0;
    to[65] = length > 65 ? from[65] : 0;
#else
    std::memcpy(to, from, length);
    std::memset(to + length, 0, PathWidth - length);
#endif
}

// Where the file name of a path of `length` bytes starts: right after the
// last backslash among its bytes, or at its first byte when it has none.
inline std::uint16_t nameStart(const std::uint8_t* field, std::uint16_t length) {
    constexpr std::uint8_t Backslash = 0x5C;
#if !defined(KESTAV_PATH_SEARCH_BYTES)
    for (std::uint16_t at = length; at > 64; --at) {
        if (field[at - 1u] == Backslash) return at;
    }
    std::uint64_t found = matchesInFirst64(field, Backslash);
    if (length < 64) found &= (std::uint64_t{1} << length) - 1;
    return found == 0 ? 0 : static_cast<std::uint16_t>(64 - __builtin_clzll(found));
#else
    for (std::uint16_t at = length; at > 0; --at) {
        if (field[at - 1u] == Backslash) return at;
    }
    return 0;
#endif
}

}  // namespace listbuild

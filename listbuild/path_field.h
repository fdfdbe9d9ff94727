#pragma once
// The path at the start of a scan record: a NUL-terminated DOS path in a
// field of 66 bytes.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listbuild {

inline constexpr std::uint16_t PathWidth = 66;

// The path's length: the position of the field's first NUL, or 66 when it
// holds none. The search never leaves the field. With SSE2 the first 64
// bytes are compared in four 16-byte pieces at once; elsewhere memchr.
inline std::uint16_t pathLength(const std::uint8_t* field) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto nulBits = [&](int at) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        return std::uint64_t{
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, zero)))};
    };
    const std::uint64_t nuls =
        nulBits(0) | nulBits(16) << 16 | nulBits(32) << 32 | nulBits(48) << 48;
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
// 66-byte field `to`, NUL after it. `from` must hold 66 bytes. With SSE2 the
// bytes go in 16-byte pieces, those past the path masked to NUL.
inline void copyPath(std::uint8_t* to, const std::uint8_t* from, std::uint16_t length) {
#if defined(__SSE2__)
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
#else
    std::memcpy(to, from, length);
    std::memset(to + length, 0, PathWidth - length);
#endif
}

// Where the file name of a path of `length` bytes starts: right after the
// last backslash among its bytes, or at its first byte when it has none.
inline std::uint16_t nameStart(const std::uint8_t* field, std::uint16_t length) {
    constexpr std::uint8_t Backslash = 0x5C;
#if defined(__SSE2__)
    for (std::uint16_t at = length; at > 64; --at) {
        if (field[at - 1u] == Backslash) return at;
    }
    const __m128i backslash = _mm_set1_epi8(static_cast<char>(Backslash));
    const auto backslashBits = [&](int at) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
        return std::uint64_t{
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, backslash)))};
    };
    std::uint64_t found = backslashBits(0) | backslashBits(16) << 16 | backslashBits(32) << 32 |
                          backslashBits(48) << 48;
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

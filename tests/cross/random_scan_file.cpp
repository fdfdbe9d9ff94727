// Writes a random scan file for the comparison of two builds of the
// programs (compare-builds.sh): whole 129-byte records and perhaps a short
// last one. Each path field holds a path of 0 to 66 bytes (66: no NUL),
// made of drive letters, backslashes, names and extensions, a third of
// them ending in ".GIF" and some in its near misses, with backslashes and
// NULs after the path too, so that every place of the path's NUL and last
// backslash and both ends of the field come up. The same seed gives the
// same file on every machine.
//
// Usage: random_scan_file OUTPUT SEED

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "xorshift64_star.h"

namespace {

constexpr std::size_t RecordSize = 129;
constexpr std::size_t PathWidth = 66;

using Random = Xorshift64Star;

constexpr std::array<std::string_view, 12> Pieces = {"C:",      "\\", "\\",   "GAMES", "ART", "A",
                                                     "TITLE01", ".",  "\xFF", "\x80",  " ",   "~1"};
constexpr std::array<std::string_view, 6> Endings = {".GIF", ".GIF",  ".gif",
                                                     ".GI",  ".GIF ", ".TXT"};

std::vector<std::uint8_t> record(Random& random) {
    std::vector<std::uint8_t> r(RecordSize);
    for (auto& b : r) {
        const std::size_t pick = random.below(8);
        b = pick == 0 ? 0 : pick == 1 ? '\\' : static_cast<std::uint8_t>(random.next());
    }
    const std::size_t length =
        random.below(4) == 0 ? PathWidth - random.below(4) : random.below(PathWidth + 1);
    std::string_view ending =
        random.below(3) == 0 ? std::string_view(".GIF") : Endings[random.below(Endings.size())];
    if (ending.size() > length) ending = {};
    std::vector<std::uint8_t> path;
    while (path.size() + ending.size() < length) {
        const std::string_view piece = Pieces[random.below(Pieces.size())];
        for (const char c : piece) {
            if (path.size() + ending.size() < length) path.push_back(static_cast<std::uint8_t>(c));
        }
    }
    path.insert(path.end(), ending.begin(), ending.end());
    std::copy(path.begin(), path.end(), r.begin());
    if (length < PathWidth) r[length] = 0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT SEED\n", argv[0]);
        return 2;
    }
    // The seeds are small numbers counted from 1: spread over the states.
    Random random(std::strtoull(argv[2], nullptr, 10) * Random::Spread + 1);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t records = random.below(800);  // past 255 matches at times
    const std::size_t shortLast = random.below(2) == 0 ? 0 : random.below(RecordSize);
    bool written = true;
    for (std::size_t n = 0; n < records; ++n) {
        const std::vector<std::uint8_t> r = record(random);
        written = written && std::fwrite(r.data(), 1, r.size(), out) == r.size();
    }
    const std::vector<std::uint8_t> last = record(random);
    written = written && std::fwrite(last.data(), 1, shortLast, out) == shortLast;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

// Writes a scan file for the KESTAV1 benchmark: 129-byte records, each
// beginning with a NUL-terminated DOS path of realistic length in bytes
// 1 to 66, the rest of the record filled with other bytes.
// One record in every hundred (or in every GROUP records), at a random place
// in its group, has a path ending in ".GIF"; the others end in other
// extensions, some of them near misses (".gif", ".Gif", ".GI", ".GIF"
// followed by a blank). With a GROUP of 1 every full record matches.
//
// Usage: make_scan_file OUTPUT SIZE_IN_BYTES [SEED [GROUP]]
// When SIZE is not a multiple of 129, the last record is the short rest.
// Prints "records=R matches=M" (R counts the short last record too) so that
// the caller knows the exit status and list file size to expect.
//
// The file is built in 1 MiB blocks and written unbuffered, each block in
// one piece, so that a 1 GiB file takes a few seconds.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "xorshift64_star.h"

namespace {

constexpr std::size_t RecordSize = 129;
constexpr std::size_t PathWidth = 66;
constexpr std::size_t MaxPath = PathWidth - 1;  // leaves room for the NUL
constexpr std::size_t DefaultGroupSize = 100;   // one GIF path per group
constexpr std::size_t BlockRecords = 8128;      // 1 MiB of records, a little more

// The seed is the generator's starting state.
using Random = Xorshift64Star;

constexpr std::string_view NameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-$";
constexpr std::array<std::string_view, 16> OtherExtensions = {
    ".TXT", ".EXE", ".COM", ".BAT", ".DOC", ".BMP", ".PCX",  ".JPG",
    ".SYS", ".DAT", ".ZIP", ".gif", ".Gif", ".GI",  ".GIF ", ".TIF"};
constexpr std::string_view Drives = "CCCCDDEA";

void appendName(std::vector<char>& path, Random& random, std::size_t longest) {
    const std::size_t length = 1 + random.below(longest);
    for (std::size_t i = 0; i < length; ++i)
        path.push_back(NameChars[random.below(NameChars.size())]);
}

// A path such as C:\GAMES\ART\TITLE01.GIF, at most MaxPath bytes.
void makePath(std::vector<char>& path, Random& random, bool gif) {
    for (;;) {
        path.clear();
        path.push_back(Drives[random.below(Drives.size())]);
        path.push_back(':');
        path.push_back('\\');
        const std::size_t depth = random.below(6);  // 0 to 5 directories
        for (std::size_t d = 0; d < depth; ++d) {
            appendName(path, random, 8);
            if (random.below(8) == 0) {  // a directory with an extension
                path.push_back('.');
                appendName(path, random, 3);
            }
            path.push_back('\\');
        }
        appendName(path, random, 8);
        const std::string_view ext =
            gif ? std::string_view(".GIF") : OtherExtensions[random.below(OtherExtensions.size())];
        path.insert(path.end(), ext.begin(), ext.end());
        if (path.size() <= MaxPath) return;
    }
}

// The bytes after the path's NUL: random bytes up to byte 66, printable
// ones (never NUL) in bytes 67 to 129, so that nothing but the path's own
// NUL ends the path search and the unused part of a record is not empty.
void fillRest(std::uint8_t* record, std::size_t from, Random& random) {
    for (std::size_t i = from; i < RecordSize; i += 8) {
        std::uint64_t bits = random.next();
        for (std::size_t j = i; j < i + 8 && j < RecordSize; ++j, bits >>= 8) {
            const auto byte = static_cast<std::uint8_t>(bits);
            record[j] = j < PathWidth ? byte : static_cast<std::uint8_t>(0x20 + byte % 0x5F);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s OUTPUT SIZE_IN_BYTES [SEED [GROUP]]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long size = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') {
        std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[2]);
        return 2;
    }
    Random random(argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 20240229u);
    const std::size_t GroupSize = argc == 5 ? std::strtoull(argv[4], &end, 10) : DefaultGroupSize;
    if (argc == 5 && (end == argv[4] || *end != '\0' || GroupSize == 0)) {
        std::fprintf(stderr, "%s: bad group size '%s'\n", argv[0], argv[4]);
        return 2;
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    // The blocks go to the file as they are, not through a stdio buffer.
    std::setvbuf(out, nullptr, _IONBF, 0);

    std::vector<std::uint8_t> block(BlockRecords * RecordSize);
    std::vector<char> path;
    path.reserve(128);
    unsigned long long written = 0;
    unsigned long long records = 0;
    unsigned long long matches = 0;
    std::size_t gifAt = random.below(GroupSize);  // place of the GIF path in the current group

    while (written < size) {
        std::size_t used = 0;
        while (used + RecordSize <= block.size() && written + used < size) {
            const std::size_t inGroup = static_cast<std::size_t>(records % GroupSize);
            if (inGroup == 0 && records > 0) gifAt = random.below(GroupSize);
            std::uint8_t* record = block.data() + used;
            const unsigned long long left = size - written - used;
            const bool full = left >= RecordSize;
            // A short last record stays short and never matches: its
            // missing bytes are read as blanks.
            const bool gif = full && inGroup == gifAt;
            makePath(path, random, gif);
            std::memcpy(record, path.data(), path.size());
            record[path.size()] = 0;
            fillRest(record, path.size() + 1, random);
            if (gif) ++matches;
            ++records;
            used += full ? RecordSize : static_cast<std::size_t>(left);
        }
        if (std::fwrite(block.data(), 1, used, out) != used) {
            std::fprintf(stderr, "%s: write %s: %s\n", argv[0], argv[1], std::strerror(errno));
            return 1;
        }
        written += used;
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: close %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("records=%llu matches=%llu\n", records, matches);
    return 0;
}

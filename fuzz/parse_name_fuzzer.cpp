// Name parsing of 16 fuzzed bytes: the status is "00" or "39"; a parsed
// name is a NUL-terminated DOS path in lower case with a base name of 1 to
// 8 and an extension of at most 3 characters, and it agrees with the
// independent reading of the same rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "reference_name.h"
#include "runsupport/record_name.h"

namespace kestav::testing {
namespace {

using runsupport::FileStatus;
using runsupport::ParsedName;

}  // namespace

int checkOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 16> field{};
    // Input shorter than 16 bytes leaves NUL in the rest of the field, and bytes past the
    // sixteenth are ignored, so every input size gives a full field.
    std::memcpy(field.data(), data, size < field.size() ? size : field.size());

    ParsedName parsed;
    const FileStatus status = runsupport::parseRecordName(field, 'C', parsed);
    const bool ok = status == FileStatus{"00"};
    FUZZ_CHECK(ok || status == FileStatus{"39"}, "status %c%c", status.bytes[0], status.bytes[1]);

    const NameResult expected = parseName(field);
    FUZZ_CHECK(ok == expected.parsed, "parsed %d, the rules say %d", ok, expected.parsed);
    // A refused name ends here: the checks below read the parsed result, which is compared only
    // for a name that both readings accept.
    if (!ok) return 0;

    // The search is bounded by the array, and must come before the string is built, because that
    // constructor reads on until it meets a NUL.
    const void* nul = std::memchr(parsed.path.data(), 0, parsed.path.size());
    FUZZ_CHECK(nul != nullptr, "path not NUL-terminated");
    const std::string path(parsed.path.data());
    FUZZ_CHECK(path == expected.path, "path %s, the rules say %s", path.c_str(),
               expected.path.c_str());

    // The shortest path that passes has the form "C:a.", four characters. The colon at index 1
    // also means the search below finds a separator, so nameStart is at least 2.
    FUZZ_CHECK(path.size() >= 4 && path[1] == ':', "no drive in %s", path.c_str());
    // Starts after the drive and its colon, as the drive letter may be upper case.
    for (std::size_t i = 2; i < path.size(); ++i) {
        FUZZ_CHECK(!(path[i] >= 'A' && path[i] <= 'Z'), "upper case in %s", path.c_str());
    }
    const std::size_t nameStart = path.find_last_of("\\:") + 1;
    const std::string name = path.substr(nameStart);
    const std::size_t dot = name.find('.');
    FUZZ_CHECK(dot != std::string::npos && name.find('.', dot + 1) == std::string::npos, "name %s",
               name.c_str());
    // The dot's index within the name is the base name's length: in "cat.gif" it is 3, which
    // leaves 7 - 3 - 1 = 3 for the extension.
    FUZZ_CHECK(dot >= 1 && dot <= 8, "base name of %zu in %s", dot, path.c_str());
    FUZZ_CHECK(name.size() - dot - 1 <= 3, "extension of %zu in %s", name.size() - dot - 1,
               path.c_str());
    // Counts what lies between the colon and the name, closing backslash included:
    // "C:\pics\cat.gif" has nameStart 8, so 6.
    FUZZ_CHECK(nameStart - 2 <= 63, "directory of %zu", nameStart - 2);

    FUZZ_CHECK(static_cast<char>(parsed.kind) == expected.kind, "kind %d, the rules say %d",
               static_cast<int>(parsed.kind), expected.kind);
    FUZZ_CHECK(parsed.recordLength == expected.recordLength, "record length %u, the rules say %u",
               parsed.recordLength, expected.recordLength);
    FUZZ_CHECK(parsed.bufferGiven == expected.bufferGiven, "buffer given %d", parsed.bufferGiven);
    // The size is compared only when the name gave one.
    if (parsed.bufferGiven) {
        FUZZ_CHECK(parsed.bufferSize == expected.bufferBytes, "buffer %u, the rules say %u",
                   parsed.bufferSize, expected.bufferBytes);
        FUZZ_CHECK(parsed.bufferSize % 1024 == 0 && parsed.bufferSize <= 63 * 1024, "buffer %u",
                   parsed.bufferSize);
    }
    return 0;
}

}  // namespace kestav::testing

/*
 * Flattens the arguments after the program name into one byte string: "a" and "bc" give " a bc".
 */
#include "posix_command_tail.h"

#include "runsupport/dos_host.h"

namespace runsupport::posix {

std::vector<std::uint8_t> commandTailOf(int argc, char** argv) {
    std::vector<std::uint8_t> tail;
    for (int i = 1; i < argc && tail.size() < CommandTailLimit; ++i) {
        tail.push_back(' ');
        // The blank may have taken the last place, so the limit is tested again before each byte.
        for (const char* p = argv[i]; *p != '\0' && tail.size() < CommandTailLimit; ++p) {
            tail.push_back(static_cast<std::uint8_t>(*p));
        }
    }
    return tail;
}

}  // namespace runsupport::posix

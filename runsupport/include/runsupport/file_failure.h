#pragma once
// The fatal report for a record-file operation that failed where the program
// cannot go on: message 12 with the status and the host file's name.

#include <array>
#include <cstddef>
#include <string_view>

#include "runsupport/dos_host.h"
#include "runsupport/record_file.h"
#include "runsupport/run_frame.h"

namespace runsupport {

// Kept inline so that the location line points into the calling program.
[[noreturn, gnu::always_inline]] inline void FatalFileError(const RecordFile& file) {
    std::array<char, 96> name{};
    std::size_t length = 0;
    if (file.dosPath()[0] != '\0') {
        length = host().hostFileName(file.dosPath(), name.data(), name.size());
    } else {
        // The name could not be parsed: show its printable bytes as they stand.
        for (const std::uint8_t c : file.name) {
            if (c <= 0x20 || c >= 0x7F) break;
            name[length++] = static_cast<char>(c);
        }
    }
    const std::string_view status(reinterpret_cast<const char*>(file.status.bytes.data()), 2);
    FatalError(message::FileError, {status, std::string_view(name.data(), length)});
}

}  // namespace runsupport

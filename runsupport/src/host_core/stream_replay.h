#pragma once
// Reading a stream (a pipe, a terminal, another character device) as DOS
// reads a file. A stream cannot be positioned, but the record layer seeks
// before every transfer and may read again what it has passed: it looks at
// the first bytes of a file and then reads the file from its start. A
// stream therefore keeps the bytes of its last read and serves such a read
// from them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "runsupport/dos_host.h"

namespace runsupport::host_core {

class StreamReplay {
public:
    // A DOS read of `count` bytes at `position`. What an earlier read took
    // from the stream comes from the kept bytes; the rest from `pull`, until
    // `count` bytes are there or the stream has no more. `pull(into, n)`
    // reads up to `n` bytes from the stream and gives their number, 0 at the
    // end of the data, or a DOS error. A position before the kept bytes fails
    // with a seek error: those bytes are gone. No memory to keep the bytes
    // read fails with DOS error 8.
    template <typename Pull>
    DosResult read(std::uint64_t position, std::uint8_t* buffer, std::uint16_t count, Pull&& pull) {
        std::uint16_t done = 0;
        const std::uint64_t keptFrom = taken_ - lastRead_.size();
        if (position < taken_) {
            if (position < keptFrom) return DosResult::fail(dos_error::SeekError);
            const std::size_t from = position - keptFrom;
            const std::size_t n = std::min<std::size_t>(count, lastRead_.size() - from);
            std::memcpy(buffer, lastRead_.data() + from, n);
            done = static_cast<std::uint16_t>(n);
        }
        while (done < count) {
            const DosResult got = pull(buffer + done, static_cast<std::uint16_t>(count - done));
            if (got.failed()) return got;
            if (got.value == 0) break;
            done = static_cast<std::uint16_t>(done + got.value);
            taken_ += got.value;
        }
        try {
            lastRead_.assign(buffer, buffer + done);
        } catch (const std::bad_alloc&) {
            // No exception leaves a host call: a read whose bytes cannot
            // be kept fails for want of memory.
            return DosResult::fail(dos_error::InsufficientMemory);
        }
        taken_ = std::max(taken_, position + done);
        return DosResult::ok(done);
    }

private:
    std::uint64_t taken_ = 0;  // bytes taken from the stream so far
    std::vector<std::uint8_t> lastRead_;
};

}  // namespace runsupport::host_core

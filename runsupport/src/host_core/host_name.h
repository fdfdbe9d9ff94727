#pragma once
// The copy that hostFileName() makes of the name a host shows for a path.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace runsupport::host_core {

// At most `capacity` bytes into `out`, the NUL that ends them included;
// returns the length of the name copied.
inline std::size_t copyHostName(std::string_view name, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    const std::size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return n;
}

}  // namespace runsupport::host_core

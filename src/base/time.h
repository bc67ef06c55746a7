// Wall-clock time in whole Unix seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace base {

// Seconds since 1970-01-01 00:00:00 UTC; 0 when the clock reads earlier.
inline std::uint64_t unix_time_now_secs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace base

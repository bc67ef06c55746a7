// The buddy's clock: the buddy day starts at 04:00 local time.
#pragma once

#include <cstdint>

namespace buddy {

// The Unix second at which the buddy day after the one holding `secs`
// begins: the next 04:00 local time after `secs` (an instant at exactly
// 04:00:00 already belongs to its day). Reads the local zone afresh.
std::uint64_t next_buddy_day_start(std::uint64_t secs);

}  // namespace buddy

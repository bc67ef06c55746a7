// The buddy's clock: the buddy day starts at 04:00 local time.
#pragma once

#include <cstdint>
#include <string>

namespace buddy {

// One reading of the clock; an operation reads it once and uses it
// throughout.
struct BuddyClock {
    std::string day;             // YYYY-MM-DD of (local time - 4 h)
    std::uint64_t secs = 0;      // Unix seconds (ms / 1000)
    std::uint64_t ms = 0;        // Unix milliseconds
    std::uint16_t minute = 0;    // local hour * 60 + minute, 0..1439
    bool operator==(const BuddyClock&) const = default;
};

// The clock now, in the system's local time zone.
BuddyClock read_buddy_clock();

// The clock at Unix milliseconds `ms` (negative instants read as 0).
BuddyClock buddy_clock_at(std::int64_t ms);

// The Unix second at which the buddy day after the one holding `secs`
// begins: the next 04:00 local time after `secs` (an instant at exactly
// 04:00:00 already belongs to its day). Where 04:00 happens twice the first
// one counts; where a clock change skips it, `secs` + 86400. Reads the local
// zone afresh.
std::uint64_t next_buddy_day_start(std::uint64_t secs);

}  // namespace buddy

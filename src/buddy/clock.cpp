#include "buddy/clock.h"

#include <ctime>

namespace buddy {

namespace {

// 04:00 local time on the day of `tm` plus `days_ahead` days.
std::int64_t four_am(std::tm tm, int days_ahead) {
    tm.tm_mday += days_ahead;
    tm.tm_hour = 4;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace

std::uint64_t next_buddy_day_start(std::uint64_t secs) {
    tzset();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (!localtime_r(&t, &local)) return secs + 86400;
    std::int64_t next = four_am(local, 0);
    if (next <= static_cast<std::int64_t>(secs)) next = four_am(local, 1);
    return next < 0 ? 0 : static_cast<std::uint64_t>(next);
}

}  // namespace buddy

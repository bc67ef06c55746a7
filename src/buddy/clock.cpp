#include "buddy/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace buddy {

namespace {

constexpr std::int64_t kDayStartSecs = 4 * 3600;

std::optional<std::tm> local_tm(std::int64_t secs) {
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::nullopt;
    return local;
}

// The instant of 04:00:00 local time on the date of `date` (hour fields
// ignored); the earlier of two, none when the zone skips it.
std::optional<std::int64_t> four_am_on(const std::tm& date) {
    std::optional<std::int64_t> best;
    for (int dst : {0, 1}) {
        std::tm tm{};
        tm.tm_year = date.tm_year;
        tm.tm_mon = date.tm_mon;
        tm.tm_mday = date.tm_mday;
        tm.tm_hour = 4;
        tm.tm_isdst = dst;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) continue;
        auto back = local_tm(t);
        if (!back || back->tm_year != date.tm_year || back->tm_mon != date.tm_mon || back->tm_mday != date.tm_mday ||
            back->tm_hour != 4 || back->tm_min != 0 || back->tm_sec != 0)
            continue;
        if (!best || t < *best) best = t;
    }
    return best;
}

}  // namespace

BuddyClock buddy_clock_at(std::int64_t ms) {
    tzset();
    BuddyClock clock;
    clock.ms = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    clock.secs = clock.ms / 1000;
    const auto secs = static_cast<std::int64_t>(clock.secs);
    if (auto now = local_tm(secs)) clock.minute = static_cast<std::uint16_t>(now->tm_hour * 60 + now->tm_min);
    // The wall clock minus exactly four hours: shift the local fields, not
    // the instant, so a clock change in between moves nothing.
    if (auto now = local_tm(secs)) {
        std::tm shifted = *now;
        // Work in UTC arithmetic on the local fields so no zone rule applies.
        shifted.tm_isdst = 0;
        const std::time_t as_utc = timegm(&shifted) - kDayStartSecs;
        std::tm day{};
        gmtime_r(&as_utc, &day);
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
        clock.day = text;
    }
    return clock;
}

BuddyClock read_buddy_clock() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return buddy_clock_at(ms);
}

std::uint64_t next_buddy_day_start(std::uint64_t secs) {
    tzset();
    auto local = local_tm(static_cast<std::int64_t>(secs));
    if (!local) {
        const std::time_t now = std::time(nullptr);
        local = local_tm(now);
        if (!local) return secs + 86400;
    }
    std::tm target = *local;
    if (local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec >= kDayStartSecs) {
        // The next calendar date, through UTC arithmetic on the date alone.
        std::tm date{};
        date.tm_year = local->tm_year;
        date.tm_mon = local->tm_mon;
        date.tm_mday = local->tm_mday + 1;
        date.tm_hour = 12;
        const std::time_t t = timegm(&date);
        gmtime_r(&t, &target);
    }
    auto at = four_am_on(target);
    if (!at || *at < 0) return secs + 86400;
    return static_cast<std::uint64_t>(*at);
}

}  // namespace buddy

#include "buddy/clock.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace buddy {
namespace {

// Runs a test body in a time zone and restores the process's zone after.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // The Unix second of a local wall time in the current zone (first
    // occurrence).
    static std::int64_t local(int y, int mo, int d, int h, int mi, int s = 0) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    std::optional<std::string> saved_;
};

TEST_F(ZoneTest, DayStartsAtFourAndMinuteFollowsTheWallClock) {
    zone("Europe/Berlin");
    struct Case {
        int h, mi, s;
        const char* day;
        std::uint16_t minute;
    } cases[] = {
        {3, 59, 59, "2026-03-06", 239}, {4, 0, 0, "2026-03-07", 240}, {23, 30, 0, "2026-03-07", 1410},
        {0, 0, 0, "2026-03-06", 0},     {12, 0, 0, "2026-03-07", 720},
    };
    for (const Case& c : cases) {
        const BuddyClock clock = buddy_clock_at(local(2026, 3, 7, c.h, c.mi, c.s) * 1000 + 999);
        EXPECT_EQ(clock.day, c.day) << c.h << ":" << c.mi;
        EXPECT_EQ(clock.minute, c.minute) << c.h << ":" << c.mi;
        EXPECT_EQ(clock.secs, clock.ms / 1000);
    }
}

TEST_F(ZoneTest, ZoneChangeMovesTheDayOfTheSameInstant) {
    // 2026-03-07 02:30 UTC: still the 6th's buddy day in UTC, but 11:30 in Tokyo.
    const std::int64_t ms = 1772850600LL * 1000;
    zone("UTC");
    EXPECT_EQ(buddy_clock_at(ms).day, "2026-03-06");
    zone("Asia/Tokyo");
    EXPECT_EQ(buddy_clock_at(ms).day, "2026-03-07");
    EXPECT_EQ(buddy_clock_at(ms).minute, 11 * 60 + 30);
}

TEST_F(ZoneTest, BeforeTheEpochReadsAsZero) {
    zone("UTC");
    const BuddyClock clock = buddy_clock_at(-5000);
    EXPECT_EQ(clock.ms, 0u);
    EXPECT_EQ(clock.secs, 0u);
    EXPECT_EQ(clock.day, "1969-12-31");
}

TEST_F(ZoneTest, NextDayStart) {
    zone("Europe/Berlin");
    EXPECT_EQ(next_buddy_day_start(local(2026, 3, 7, 2, 0)), local(2026, 3, 7, 4, 0));
    EXPECT_EQ(next_buddy_day_start(local(2026, 3, 7, 3, 59, 59)), local(2026, 3, 7, 4, 0));
    EXPECT_EQ(next_buddy_day_start(local(2026, 3, 7, 4, 0)), local(2026, 3, 8, 4, 0));
    EXPECT_EQ(next_buddy_day_start(local(2026, 3, 7, 23, 0)), local(2026, 3, 8, 4, 0));
    // Across the spring change (29 March, 02:00 -> 03:00): 23 hours later.
    EXPECT_EQ(next_buddy_day_start(local(2026, 3, 28, 12, 0)), local(2026, 3, 29, 4, 0));
    EXPECT_EQ(local(2026, 3, 29, 4, 0) - local(2026, 3, 28, 4, 0), 23 * 3600);
    // Month and year ends.
    EXPECT_EQ(next_buddy_day_start(local(2026, 12, 31, 5, 0)), local(2027, 1, 1, 4, 0));
}

TEST_F(ZoneTest, ClockChangesAcrossFourOClock) {
    // Daylight time begins at 04:00 (to 05:00) on the second Sunday of March
    // and ends at 05:00 (back to 04:00) on the first Sunday of November.
    zone("XST5XDT,M3.2.0/4,M11.1.0/5");
    // 2026-03-08: 04:00 does not exist.
    const std::int64_t before_gap = local(2026, 3, 8, 1, 0);
    EXPECT_EQ(next_buddy_day_start(before_gap), std::uint64_t(before_gap) + 86400);
    // 2026-11-01: 04:00 happens twice; the first one counts.
    const std::int64_t night = local(2026, 11, 1, 1, 0);
    const std::uint64_t first_four = std::uint64_t(night) + 3 * 3600;  // still daylight time
    EXPECT_EQ(next_buddy_day_start(night), first_four);
}

}  // namespace
}  // namespace buddy

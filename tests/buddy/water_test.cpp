/*
 * Checks how amounts of water are worded and when the next drink falls due. The text tests compare
 * whole strings, so rounding, decimal separator and plural are covered together. The pacing tests
 * follow one chain: the position in the daily window gives the minutes left, those divided by the
 * glasses left give an interval, and the interval added to the last drink or the window's start
 * gives the due time. The time and the minute of the day are passed in, so no result depends on
 * the clock.
 */
#include "buddy/water.h"

#include <gtest/gtest.h>

namespace buddy {
namespace {

using settings::WaterUnit;

TEST(WaterTexts, AmountsInEveryUnit) {
    struct Case {
        std::uint64_t ml;
        WaterUnit unit;
        // Decides only the two System rows, where it picks ml or oz; the rows with a unit of their
        // own all pass true.
        bool metric;
        const char* separator;
        const char* want;
    } cases[] = {
        {250, WaterUnit::Liters, true, ".", "250 ml"},
        {999, WaterUnit::Liters, true, ".", "999 ml"},
        {1500, WaterUnit::Liters, true, ".", "1.5 L"},
        {2000, WaterUnit::Liters, true, ".", "2 L"},
        {1250, WaterUnit::Liters, true, ",", "1,25 L"},
        {250, WaterUnit::Ounces, true, ".", "8.5 oz"},
        {500, WaterUnit::Ounces, true, ".", "17 oz"},
        {250, WaterUnit::Glasses, true, ".", "1 glass"},
        {260, WaterUnit::Glasses, true, ".", "1 glass"},
        {500, WaterUnit::Glasses, true, ".", "2 glasses"},
        {375, WaterUnit::Glasses, true, ".", "1.5 glasses"},
        {250, WaterUnit::System, true, ".", "250 ml"},
        {250, WaterUnit::System, false, ".", "8.5 oz"},
    };
    // The glass is 250 ml for the whole table, so 375 ml is 1.5 glasses, and 260 ml is 1.04, which
    // rounds to 1 and takes the singular.
    for (const Case& c : cases)
        EXPECT_EQ(format_water_amount(c.ml, 250, c.unit, c.separator, c.metric), c.want) << c.ml << " " << c.want;
}

TEST(WaterTexts, ProgressAgainstTheGoal) {
    settings::WaterConfig water;
    water.goal_ml = 2000;
    water.glass_ml = 250;
    water.unit = WaterUnit::Liters;
    // Both numbers share the goal's unit: 750 ml alone would read "750 ml", but against 2 L it
    // becomes 0.75.
    EXPECT_EQ(format_water_progress(750, water, ".", true), "0.75 of 2 L");
    water.unit = WaterUnit::Glasses;
    EXPECT_EQ(format_water_progress(750, water, ".", true), "3 of 8 glasses");
    water.unit = WaterUnit::Ounces;
    EXPECT_EQ(format_water_progress(750, water, ".", true), "25 of 68 oz");
    water.unit = WaterUnit::Glasses;
    water.goal_ml = 250;
    water.glass_ml = 0;  // a glass of 0 counts as 1 ml
    EXPECT_EQ(format_water_progress(0, water, ".", true), "0 of 250 glasses");
}

}  // namespace
}  // namespace buddy

namespace buddy {
namespace {

// The wanted values are the window's length, whether the minute is inside, and the minutes since
// its start. The start is inside and the end is not. A window over midnight wraps: 1320 to 360 is
// 480 long, and minute 30 is 30 + 1440 - 1320 = 150 into it.
TEST(WaterPacing, WindowPosition) {
    struct Case {
        std::uint32_t from, to, minute;
        WaterWindow want;
    } cases[] = {
        {540, 1260, 539, {720, false, 0}}, {540, 1260, 540, {720, true, 0}}, {540, 1260, 1259, {720, true, 719}},
        {540, 1260, 1260, {720, false, 0}}, {1320, 360, 1400, {480, true, 80}}, {1320, 360, 30, {480, true, 150}},
        {1320, 360, 360, {480, false, 0}}, {1320, 360, 720, {480, false, 0}}, {600, 600, 600, {0, false, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(water_window_position(c.from, c.to, c.minute), c.want) << c.from << "-" << c.to << " @" << c.minute;
}

// Noon on some day, in Unix seconds, with its minute of the day.
constexpr std::uint64_t kNoon = 1772884800;  // a multiple of 60
// The signed cast lets minutes before noon count backwards: 540 gives 180 minutes less than kNoon.
constexpr std::uint64_t at_minute(std::uint32_t minute) { return kNoon + (std::int64_t(minute) - 720) * 60; }

TEST(WaterPacing, IntervalAndDueTime) {
    settings::WaterConfig w;
    w.enabled = true;
    // 12:00, nothing drunk: start 09:00, 720 minutes left, 8 glasses, every 90.
    EXPECT_EQ(water_interval_minutes(w, 0, 0, kNoon, 720), 90);
    // With no drink the pace counts from the window's start, so at noon the due time of 10:30 is
    // already past.
    EXPECT_EQ(water_due_at(w, 0, 0, 0, kNoon, 720), at_minute(540 + 90));

    // A drink at 14:10 brings the day to 1000 ml; at 14:20 the pace counts from it.
    const std::uint64_t drink = at_minute(850), now = at_minute(860);
    // From the drink at 850 to the end at 1260 is 410 minutes; over 4 glasses that is 102.5, cut
    // to 102.
    EXPECT_EQ(water_interval_minutes(w, 1000, drink, now, 860), 102);
    EXPECT_EQ(water_due_at(w, 1000, drink, 0, now, 860), drink + 102 * 60);
    EXPECT_EQ(water_due_at(w, 1000, drink, at_minute(960), now, 860), at_minute(960));  // snoozed to 16:00
    // A snooze to 15:00 ends before the paced time of 15:52, and the later of the two counts.
    EXPECT_EQ(water_due_at(w, 1000, drink, at_minute(900), now, 860), drink + 102 * 60);

    // Bounds: 30 minutes left and 4 glasses to go is 15; a fixed interval wins.
    EXPECT_EQ(water_interval_minutes(w, 1000, at_minute(1230), at_minute(1230), 1230), 15);
    // One glass left and 720 minutes to go would give 720; the ceiling is 120.
    EXPECT_EQ(water_interval_minutes(w, 1900, 0, at_minute(541), 541), 120);
    settings::WaterConfig fixed = w;
    fixed.every_min = 45;
    EXPECT_EQ(water_interval_minutes(fixed, 0, 0, kNoon, 720), 45);
    // A fixed interval is returned even outside the window.
    EXPECT_EQ(water_interval_minutes(fixed, 0, 0, at_minute(100), 100), 45);
    // Outside the window: 120, and nothing is due.
    EXPECT_EQ(water_interval_minutes(w, 0, 0, at_minute(100), 100), 120);
    EXPECT_FALSE(water_due_at(w, 0, 0, 0, at_minute(100), 100));
}

TEST(WaterPacing, NothingDue) {
    settings::WaterConfig w;
    w.enabled = true;
    EXPECT_FALSE(water_due_at(w, 2000, 0, 0, kNoon, 720));  // goal reached
    // Past the goal is the same as reaching it; an unsigned 2000 - 2500 would wrap to a huge
    // remainder.
    EXPECT_FALSE(water_due_at(w, 2500, 0, 0, kNoon, 720));
    settings::WaterConfig off = w;
    off.enabled = false;
    EXPECT_FALSE(water_due_at(off, 0, 0, 0, kNoon, 720));
    settings::WaterConfig closed = w;
    // Equal ends make an empty window, not a full day.
    closed.from = closed.to = 600;
    EXPECT_FALSE(water_due_at(closed, 0, 0, 0, kNoon, 720));
    EXPECT_EQ(water_interval_minutes(closed, 0, 0, kNoon, 720), 120);
    settings::WaterConfig zero_glass = w;
    zero_glass.glass_ml = 0;  // 2000 glasses of 1 ml: the floor of 15 holds
    EXPECT_EQ(water_interval_minutes(zero_glass, 0, 0, kNoon, 720), 15);
}

TEST(WaterTexts, ButtonLabelsAndRounding) {
    using settings::WaterUnit;
    EXPECT_EQ(water_button_label("Glass", 250, 250, WaterUnit::Liters, ".", true), "Glass (250 ml)");
    EXPECT_EQ(water_button_label("Bottle", 500, 250, WaterUnit::Liters, ".", true), "Bottle (500 ml)");
    EXPECT_EQ(water_button_label("Glass", 250, 250, WaterUnit::Ounces, ".", true), "Glass (8.5 oz)");
    EXPECT_EQ(water_button_label("Glass", 250, 250, WaterUnit::Glasses, ".", true), "A glass");
    EXPECT_EQ(water_button_label("Bottle", 500, 250, WaterUnit::Glasses, ".", true), "Bottle (2 glasses)");
    // A system unit that resolves to glasses never exists; System is never "A glass".
    EXPECT_EQ(water_button_label("Glass", 250, 250, WaterUnit::System, ".", false), "Glass (8.5 oz)");
    EXPECT_EQ(format_water_amount(1000, 250, WaterUnit::Liters, ".", true), "1 L");
    EXPECT_EQ(format_water_amount(1500, 250, WaterUnit::Liters, ",", true), "1,5 L");
    // 295 ml is 9.98 oz and 296 ml is 10.01, so both sides of ten must read "10" without a
    // decimal.
    EXPECT_EQ(format_water_amount(295, 250, WaterUnit::Ounces, ".", true), "10 oz");
    EXPECT_EQ(format_water_amount(296, 250, WaterUnit::Ounces, ".", true), "10 oz");
}

}  // namespace
}  // namespace buddy

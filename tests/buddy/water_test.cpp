#include "buddy/water.h"

#include <gtest/gtest.h>

namespace buddy {
namespace {

using settings::WaterUnit;

TEST(WaterTexts, AmountsInEveryUnit) {
    struct Case {
        std::uint64_t ml;
        WaterUnit unit;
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
    for (const Case& c : cases)
        EXPECT_EQ(format_water_amount(c.ml, 250, c.unit, c.separator, c.metric), c.want) << c.ml << " " << c.want;
}

TEST(WaterTexts, ProgressAgainstTheGoal) {
    settings::WaterConfig water;
    water.goal_ml = 2000;
    water.glass_ml = 250;
    water.unit = WaterUnit::Liters;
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

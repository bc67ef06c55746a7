/*
 * Checks how read_battle_report turns JSON into a report, from an object or from an array of kills
 * and then flawless. What is left out takes its default, no kills and not flawless, while a value
 * of the wrong type is refused with a fixed text.
 */
#include "game/battle_report.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(BattleReportReader, ReadsBothFormsWithDefaults) {
    struct Case {
        const char* input;
        BattleReport want;
    };
    // A null report counts as an empty one, and an array may stop early: [["orc"]] leaves flawless
    // false.
    const Case cases[] = {
        {"null", {}},
        {"{}", {}},
        {R"({"kills":["imp","imp"],"flawless":true})", {{"imp", "imp"}, true}},
        {R"({"kills":["imp"],"extra":5})", {{"imp"}, false}},
        {R"({"flawless":true})", {{}, true}},
        {"[]", {}},
        {R"([["orc"]])", {{"orc"}, false}},
        {R"([["orc"],true])", {{"orc"}, true}},
    };
    for (const auto& c : cases) {
        auto r = read_battle_report(json::Value::parse(c.input));
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error().message;
        EXPECT_EQ(*r, c.want) << c.input;
    }
}

TEST(BattleReportReader, RefusesWrongShapes) {
    struct Case {
        const char* input;
        const char* error;
    };
    // Null is refused for a single field, though it is accepted for the whole report. A third
    // array element is an error, unlike an unknown object field.
    const Case cases[] = {
        {"3", "invalid type: integer `3`, expected struct BattleReport"},
        {R"("x")", R"(invalid type: string "x", expected struct BattleReport)"},
        {R"({"kills":null})", "invalid type: null, expected a sequence"},
        {R"({"kills":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"flawless":null})", "invalid type: null, expected a boolean"},
        {R"([[],false,1])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        auto r = read_battle_report(json::Value::parse(c.input));
        ASSERT_FALSE(r.ok()) << c.input;
        EXPECT_EQ(r.error().message, c.error) << c.input;
    }
}

}  // namespace
}  // namespace game

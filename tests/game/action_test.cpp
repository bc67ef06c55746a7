/*
 * Feeds JSON to parse_game_action and checks what comes out. One table holds inputs that must
 * fail, with the exact error text, and the other holds inputs that must give a certain action.
 * Both cover the object form, where "type" names the action, and the array form, where the name
 * comes first and the fields follow in order. The error texts are compared word for word, so
 * rewording a message in the reader breaks these cases.
 */
#include "game/action.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// The reader takes a parsed value, so the inputs here are valid JSON and the errors concern only
// their shape.
json::Value parse(std::string_view text) { return json::Value::parse(text); }

// The views point at string literals, which outlive the test run, so the parameters can be copied
// freely.
struct Bad {
    std::string_view input;
    std::string_view error;
};

class BadActions : public testing::TestWithParam<Bad> {};

TEST_P(BadActions, FailWithTheReadersText) {
    // The input is added to the failure message because the generated test name shows only the
    // case's index.
    auto r = parse_game_action(parse(GetParam().input));
    ASSERT_FALSE(r.ok()) << GetParam().input;
    EXPECT_EQ(r.error().message, GetParam().error) << GetParam().input;
}

// Array lengths leave out the action's name: ["lock",7] has length 1. Too few elements and too
// many give different texts. Numbers are held to the width of their field, so 4294967296 is one
// too large for a u32 and 256 one too large for a u8, while 1.0 is refused for being floating
// point although it is whole. A slot is either a name or a map with one key whose value stands for
// nothing, so {"ring":1} fails.
INSTANTIATE_TEST_SUITE_P(
    Table, BadActions,
    testing::Values(
        Bad{R"("equipItem")", R"(invalid type: string "equipItem", expected internally tagged enum GameAction)"},
        Bad{"null", "invalid type: null, expected internally tagged enum GameAction"},
        Bad{"3", "invalid type: integer `3`, expected internally tagged enum GameAction"},
        Bad{"[]", "missing field `type`"},
        Bad{"{}", "missing field `type`"},
        Bad{R"({"type":3})", "invalid type: integer `3`, expected variant identifier"},
        Bad{"[true]", "invalid type: boolean `true`, expected variant identifier"},
        Bad{R"({"type":"Lock","item":1,"locked":true})",
            "unknown variant `Lock`, expected one of `equipItem`, `unequip`, `sell`, `lock`, `shopBuy`, `shopReroll`, "
            "`pickPerk`, `setReserve`, `setFx`, `claimBounty`"},
        Bad{R"(["shopReroll",1])", "invalid length 1, expected 0 elements in sequence"},
        Bad{R"(["setReserve"])", "invalid length 0, expected struct variant GameAction::SetReserve with 1 element"},
        Bad{R"(["lock",7])", "invalid length 1, expected struct variant GameAction::Lock with 2 elements"},
        Bad{R"(["lock",7,true,1])", "invalid length 3, expected 2 elements in sequence"},
        Bad{R"(["sell",[],1])", "invalid length 2, expected 1 element in sequence"},
        Bad{R"(["pickPerk","a",1])",
            "invalid length 2, expected struct variant GameAction::PickPerk with 3 elements"},
        Bad{R"({"type":"setFx","fx":"fire"})", "missing field `key`"},
        Bad{R"({"type":"lock","item":4})", "missing field `locked`"},
        Bad{R"({"type":"lock","item":4,"locked":1})", "invalid type: integer `1`, expected a boolean"},
        Bad{R"({"type":"sell","items":3})", "invalid type: integer `3`, expected a sequence"},
        Bad{R"({"type":"sell","items":[1,"2"]})", R"(invalid type: string "2", expected u32)"},
        Bad{R"({"type":"shopBuy","index":1.0})", "invalid type: floating point `1.0`, expected u32"},
        Bad{R"({"type":"shopBuy","index":-1})", "invalid value: integer `-1`, expected u32"},
        Bad{R"({"type":"shopBuy","index":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        Bad{R"({"type":"shopBuy","index":"1"})", R"(invalid type: string "1", expected u32)"},
        Bad{R"({"type":"pickPerk","key":"a","row":0,"choice":256})", "invalid value: integer `256`, expected u8"},
        Bad{R"({"type":"equipItem","key":5,"item":1})", "invalid type: integer `5`, expected a string"},
        Bad{R"({"type":"setReserve","key":false})", "invalid type: boolean `false`, expected a string"},
        Bad{R"({"type":"unequip","key":"a","slot":"Ring"})",
            "unknown variant `Ring`, expected one of `weapon`, `helmet`, `armor`, `pants`, `gloves`, `boots`, "
            "`necklace`, `ring`"},
        Bad{R"({"type":"unequip","key":"a","slot":7})", "invalid type: integer `7`, expected string or map"},
        Bad{R"({"type":"unequip","key":"a","slot":null})", "invalid type: null, expected string or map"},
        Bad{R"({"type":"unequip","key":"a","slot":{}})", "invalid value: map, expected map with a single key"},
        Bad{R"({"type":"unequip","key":"a","slot":{"ring":null,"boots":null}})",
            "invalid value: map, expected map with a single key"},
        Bad{R"({"type":"unequip","key":"a","slot":{"ring":1}})", "invalid type: integer `1`, expected unit"},
        Bad{R"({"type":"claimBounty"})", "missing field `id`"}));

// Object fields may come in any order and unknown ones are ignored, so shopReroll accepts a stray
// "index" there, while the array form refuses an extra element. An optional key may be null in
// both forms but can be left out only of an object.
TEST(GameActionReader, ObjectAndArrayFormsReadTheSameAction) {
    struct Good {
        std::string_view input;
        GameAction want;
    };
    // The reader checks types and widths, not game rules. Row 9, choice 255, an empty hero key and
    // the hit effect "sparkle" are read as they stand, and it is left to running the action to
    // refuse them. Repeated ids in a sale are also kept, so {3, 3} arrives with both entries.
    const Good cases[] = {
        {R"({"type":"equipItem","key":"cat","item":4})", act::EquipItem{"cat", 4}},
        {R"({"type":"equipItem","key":"cat","item":4,"extra":{"x":[1]}})", act::EquipItem{"cat", 4}},
        {R"(["equipItem","",4294967295])", act::EquipItem{"", 4294967295u}},
        {R"({"type":"unequip","key":"cat","slot":"ring"})", act::Unequip{"cat", state::GearSlot::Ring}},
        {R"({"type":"unequip","key":"cat","slot":{"ring":null}})", act::Unequip{"cat", state::GearSlot::Ring}},
        {R"({"type":"unequip","key":"cat","slot":{"boots":{}}})", act::Unequip{"cat", state::GearSlot::Boots}},
        {R"({"type":"sell","items":[]})", act::Sell{}},
        {R"({"type":"sell","items":[3,3]})", act::Sell{{3, 3}}},
        {R"(["lock",7,true])", act::Lock{7, true}},
        {R"({"type":"shopBuy","index":4294967295})", act::ShopBuy{4294967295u}},
        {R"({"type":"shopReroll","index":1})", act::ShopReroll{}},
        {R"(["shopReroll"])", act::ShopReroll{}},
        {R"({"type":"pickPerk","key":"k","row":9,"choice":255})", act::PickPerk{"k", 9, 255}},
        {R"({"type":"setReserve"})", act::SetReserve{}},
        {R"({"type":"setReserve","key":null})", act::SetReserve{}},
        {R"(["setReserve",null])", act::SetReserve{}},
        {R"(["setReserve","dog"])", act::SetReserve{"dog"}},
        {R"({"type":"setFx","key":"k"})", act::SetFx{"k", std::nullopt}},
        {R"({"type":"setFx","key":"k","fx":"fire"})", act::SetFx{"k", "fire"}},
        {R"({"key":"k","fx":"sparkle","type":"setFx"})", act::SetFx{"k", "sparkle"}},
        {R"({"type":"claimBounty","id":0})", act::ClaimBounty{0}},
    };
    for (const auto& c : cases) {
        auto r = parse_game_action(parse(c.input));
        // Stops at the first failure, since reading the action out of a failed result would not be
        // valid.
        ASSERT_TRUE(r.ok()) << c.input << ": " << r.error().message;
        EXPECT_EQ(*r, c.want) << c.input;
    }
}

}  // namespace
}  // namespace game

#include <gtest/gtest.h>

#include <cmath>

#include "displays/displays.h"
#include "windows/card.h"

namespace windows {
namespace {

state::DisplayInfo display(double x, double y, double w, double h, double wx, double wy, double ww, double wh) {
    return state::DisplayInfo{x, y, w, h, wx, wy, ww, wh, 1};
}

const std::vector<state::DisplayInfo> kTwo = {display(0, 0, 1920, 1080, 0, 0, 1920, 1040),
                                              display(1920, 0, 1280, 1024, 1920, 30, 1280, 994)};

struct PlaceCase {
    const char* name;
    std::vector<state::DisplayInfo> displays;
    shell::Rect pet;
    bool below;
    double height;
    CardPlacement want;
};

class PlaceCard : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceCard, PlacesBesideThePet) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(place_card(c.displays, c.pet, c.below, kCardWidth, c.height), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaceCard,
    ::testing::Values(
        PlaceCase{"above_centred", kTwo, {800, 900, 96, 104}, false, 272, {730, 624, 236, 272, false}},
        PlaceCase{"top_lane_goes_below", kTwo, {800, 500, 96, 104}, true, 272, {730, 608, 236, 272, true}},
        PlaceCase{"no_room_above_goes_below", kTwo, {800, 100, 96, 104}, false, 272, {730, 208, 236, 272, true}},
        PlaceCase{"below_kept_off_bottom", kTwo, {800, 10, 96, 1000}, false, 132, {730, 908, 236, 132, true}},
        PlaceCase{"left_edge_inset_4", kTwo, {0, 900, 96, 104}, false, 132, {4, 764, 236, 132, false}},
        PlaceCase{"right_edge_inset_4", kTwo, {1880, 900, 40, 104}, false, 132, {1680, 764, 236, 132, false}},
        PlaceCase{"second_display_work_area", kTwo, {1930, 500, 96, 104}, false, 132, {1924, 364, 236, 132, false}},
        PlaceCase{"centre_on_no_display_uses_first", kTwo, {5000, 900, 96, 104}, false, 132,
                  {1680, 764, 236, 132, false}},
        PlaceCase{"no_display_1440x900", {}, {1400, 700, 96, 104}, false, 132, {1200, 564, 236, 132, false}},
        PlaceCase{"narrow_work_area_keeps_left", {display(0, 0, 200, 800, 10, 0, 200, 800)}, {50, 500, 96, 104},
                  false, 132, {14, 364, 236, 132, false}},
        PlaceCase{"rounds_half_away", kTwo, {800.5, 900.5, 96, 104}, false, 132, {731, 765, 236, 132, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardTail, PointsAtThePetAndStays20FromTheEnds) {
    EXPECT_EQ(card_tail_x(800, 96, 730, 236), 118);
    EXPECT_EQ(card_tail_x(0, 96, 4, 236), 44);
    EXPECT_EQ(card_tail_x(-100, 40, 4, 236), 20);
    EXPECT_EQ(card_tail_x(2000, 40, 1680, 236), 216);
    EXPECT_EQ(card_tail_x(0, 0, 0, 30), 20);  // a card too narrow: 20
}

// At a larger text size the tail is measured in the page's pixels, which
// cover `scale` layout pixels each, and keeps 20 of them from either end.
TEST(CardTail, CountsInThePagesPixelsAtALargerTextSize) {
    EXPECT_EQ(card_tail_x(800, 96, 671, 354, 1.5), 118);
    EXPECT_EQ(card_tail_x(0, 96, 4, 354, 1.5), 29);
    EXPECT_EQ(card_tail_x(-100, 40, 4, 354, 1.5), 20);
    EXPECT_EQ(card_tail_x(2000, 40, 1562, 354, 1.5), 216);
    EXPECT_EQ(card_tail_x(2000, 40, 1448, 472, 2), 216);
    // A scale that is no number counts as 1.
    EXPECT_EQ(card_tail_x(800, 96, 730, 236, 0), 118);
}

// A 3840 x 2160 monitor at 200 %: the desktop gives its rectangles in
// logical pixels with scale 2. Near the right edge the card is kept inside
// the work area and its pointer still lands on the pet's middle, until the
// pointer reaches its end stop 20 px from the card's edge.
TEST(CardAtDoubleScale, PointsAtAPetNearTheRightEdge) {
    shell::Monitor monitor{"wide", {0, 0, 1920, 1080}, {0, 0, 1920, 1052}, 2, true};
    const std::vector<state::DisplayInfo> displays = displays::layout_from_monitors({monitor}, {}).displays;
    for (double x : {1500.0, 1700.0, 1780.0, 1824.0, 1860.0}) {
        const shell::Rect pet{x, 913, 96, 139};
        const CardPlacement card = place_card(displays, pet, false, kCardWidth, 132);
        const double pointer = card.x + card_tail_x(pet.x, pet.w, card.x, card.w);
        const double middle = pet.x + pet.w / 2;
        SCOPED_TRACE(x);
        EXPECT_LE(card.x + card.w, 1920 - kCardGap);
        EXPECT_EQ(pointer, std::min(middle, card.x + card.w - kTailMargin));
        EXPECT_EQ(card.y + card.h + kCardGap, pet.y);
    }
}

// At each text size a card near the right edge stays inside the work area
// and points at the pet's middle: placed in layout pixels, at the window
// size its page needs, its tail given in the page's pixels.
TEST(CardAtTextSize, PointsAtAPetNearTheRightEdge) {
    const std::vector<state::DisplayInfo> displays = {display(0, 0, 1920, 1080, 0, 0, 1920, 1080)};
    for (double scale : {1.0, 1.25, 1.5, 2.0}) {
        for (double x : {1500.0, 1724.0, 1800.0}) {
            SCOPED_TRACE(::testing::Message() << scale << " " << x);
            const shell::Rect pet{x, 801, 96, 139};
            const double width = shell::text_sized(kCardWidth, scale);
            const CardPlacement card = place_card(displays, pet, false, width, shell::text_sized(148, scale));
            const double tail = card_tail_x(pet.x, pet.w, card.x, card.w, scale);
            const double middle = pet.x + pet.w / 2;
            EXPECT_LE(card.x + card.w, 1920 - kCardGap);
            EXPECT_EQ(card.w, std::ceil(kCardWidth * scale));
            if (middle <= card.x + card.w - kTailMargin * scale)
                EXPECT_NEAR(card.x + tail * scale, middle, scale / 2);
            else
                EXPECT_EQ(tail, kCardWidth - kTailMargin);
        }
    }
}

TEST(DeliveryHeight, EstimatesLinesStepsAndButtons) {
    auto height = [](const char* text) { return delivery_card_height(*json::read(text)); };
    // One line, two buttons: 18 + 42 + 36 + 12.
    EXPECT_EQ(height(R"({"text":"Drink some water","steps":[],"buttons":[{},{}]})"), 108);
    EXPECT_EQ(height(R"({"text":"","steps":[],"buttons":[]})"), 108);
    // 31 characters (one of them two bytes) make two lines.
    EXPECT_EQ(height(R"({"text":"\u00e9123456789012345678901234567890","buttons":[]})"), 126);
    EXPECT_EQ(height(R"({"text":"x","buttons":[{},{},{}]})"), 146);
    // Two short steps: 2 x 24 + 6.
    EXPECT_EQ(height(R"({"text":"x","steps":[{"label":"a"},{"label":"b"}],"buttons":[{}]})"), 108 + 54);
}

TEST(DeliveryKeys, TimersAndRemindersCompareIds) {
    using K = state::DeliveryKey;
    EXPECT_TRUE(same_delivery(K{"water", 1}, K{"water", 2}));
    EXPECT_FALSE(same_delivery(K{"timer", 1}, K{"timer", 2}));
    EXPECT_FALSE(same_delivery(K{"reminder", 1}, K{"reminder", std::nullopt}));
    EXPECT_TRUE(same_delivery(K{"reminder", 3}, K{"reminder", 3}));
    EXPECT_FALSE(same_delivery(K{"water", 1}, K{"morning", 1}));
}

TEST(CardFit, ClampsAndRoundsUp) {
    EXPECT_EQ(fit_card_height(10), 60);
    EXPECT_EQ(fit_card_height(700), 520);
    EXPECT_EQ(fit_card_height(200.2), 201);
    EXPECT_EQ(fit_card_height(150), 150);
}

}  // namespace
}  // namespace windows

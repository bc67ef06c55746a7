/*
 * Checks how a pet's food, energy, fun, bond and sleep flag change with time and with care,
 * largely through tables of start and expected values. The time tests build up: step_needs moves
 * one pet in one mode, split_pass and PassClock turn clock readings into a tick and a gap, and
 * age_book applies both to a whole book. After them come feeding, playing, waking and petting,
 * then the JSON forms of the care book and of card actions. Each test builds its own values, so
 * their order does not matter.
 */
#include "care/care.h"

#include <gtest/gtest.h>

#include "care/feed.h"

namespace care {
namespace {

using settings::CarePace;
using state::Needs;
constexpr auto Active = NeedsDecayMode::Active;
constexpr auto Resting = NeedsDecayMode::Resting;
constexpr auto Home = NeedsDecayMode::Home;

Needs needs(double food, double energy, double fun, double bond = 0, bool asleep = false) {
    return Needs{food, energy, fun, bond, asleep};
}

// The tolerance is for losses over fractions of an hour, which binary doubles cannot hold exactly;
// the sleep flag must match exactly.
void expect_needs(const Needs& got, const Needs& want) {
    EXPECT_NEAR(got.food, want.food, 1e-9);
    EXPECT_NEAR(got.energy, want.energy, 1e-9);
    EXPECT_NEAR(got.fun, want.fun, 1e-9);
    EXPECT_NEAR(got.bond, want.bond, 1e-9);
    EXPECT_EQ(got.asleep, want.asleep);
}

// --- time ----------------------------------------------------------------------

struct StepCase {
    const char* name;
    Needs start;
    // May be a fraction, such as 15.0 / 3600 for 15 seconds, or 0, which applies just the limits
    // and sleep rules.
    double hours;
    NeedsDecayMode mode;
    CarePace pace;
    Needs want;
};

class StepNeeds : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepNeeds, MovesTheNeedsByTheRules) {
    const StepCase& c = GetParam();
    Needs n = c.start;
    // Sleep is decided on the new energy: 12.02 loses about 0.042 in 15 seconds, drops under 12
    // and the pet sleeps, while 84.99 gains 0.045, passes 85 and it wakes. Home clears the flag
    // even at energy 10.
    step_needs(n, c.hours, c.mode, c.pace);
    expect_needs(n, c.want);
}

// Awake and active, a normal hour costs 12 food, 10 energy and 9 fun. Asleep it costs 5 food and 2
// fun and gives 45 energy; the pace scales the losses but not that gain. Resting and Home cost 3
// food and 2 fun and give 25 energy. Limits apply after the move, so 140 food ends at 100, not 97.
// The names must be unique, as they become test names.
INSTANTIATE_TEST_SUITE_P(
    Table, StepNeeds,
    ::testing::Values(
        StepCase{"active_awake_one_hour", needs(80, 85, 70, 5), 1, Active, CarePace::Normal, needs(68, 75, 61, 5)},
        StepCase{"demanding_doubles_losses", needs(80, 85, 70), 1, Active, CarePace::Demanding, needs(56, 65, 52)},
        StepCase{"relaxed_halves_losses", needs(80, 85, 70), 1, Active, CarePace::Relaxed, needs(74, 80, 65.5)},
        StepCase{"asleep_gains_energy_unscaled", needs(50, 20, 50, 0, true), 1, Active, CarePace::Demanding,
                 needs(40, 65, 46, 0, true)},
        StepCase{"falls_asleep_below_12", needs(80, 12.02, 70), 15.0 / 3600, Active, CarePace::Normal,
                 needs(79.95, 12.02 - 10.0 * 15 / 3600, 69.9625, 0, true)},
        StepCase{"wakes_at_85", needs(80, 84.99, 70, 0, true), 0.001, Active, CarePace::Normal,
                 needs(79.995, 85.035, 69.998, 0, false)},
        StepCase{"home_stops_at_35", needs(50, 50, 50), 10, Home, CarePace::Normal, needs(35, 100, 35)},
        StepCase{"home_never_lowers_below_35", needs(20, 50, 10), 10, Home, CarePace::Normal, needs(20, 100, 10)},
        StepCase{"home_wakes_the_pet", needs(80, 10, 70, 0, true), 0, Home, CarePace::Normal, needs(80, 10, 70)},
        StepCase{"resting_from_zero_falls_asleep", needs(80, 0, 70), 0.25, Resting, CarePace::Normal,
                 needs(79.25, 6.25, 69.5, 0, true)},
        StepCase{"resting_wakes_once_rested", needs(80, 60, 70, 0, true), 1, Resting, CarePace::Normal,
                 needs(77, 85, 68, 0, false)},
        StepCase{"clamps_and_keeps_bond", needs(140, 99, 70, 160), 1, Home, CarePace::Normal, needs(100, 100, 68, 150)},
        StepCase{"never_below_zero", needs(3, 5, 2), 2, Active, CarePace::Normal, needs(0, 0, 0, 0, true)}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    double mono, wall;
    PassTime want;
};

class SplitPass : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPass, SplitsTheIntervalIntoTickAndGap) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(split_pass(c.mono, c.wall), c.want);
}

// 7215 seconds become a tick of 15 and a gap of 7200, whether both clocks saw them or just the
// wall clock. A tick of 15.2 is kept whole, and a wall clock 59.9 seconds ahead opens no gap.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitPass,
    ::testing::Values(SplitCase{"normal_pass", 15.2, 15.3, {15.2, 0}},
                      SplitCase{"clock_counted_sleep", 7215, 7215, {15, 7200}},
                      SplitCase{"clock_missed_sleep", 15, 7215, {15, 7200}},
                      SplitCase{"wall_slightly_ahead_is_no_pause", 15, 74.9, {15, 0}},
                      SplitCase{"wall_went_back", 15, 0, {15, 0}},
                      SplitCase{"gap_capped_at_48h", 15, 500000, {15, 172800}},
                      SplitCase{"long_mono_capped", 400000, 0, {15, 172800}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PassClock, MeasuresEachPassFromTheLastReadings) {
    using namespace std::chrono_literals;
    const PassClock::Mono m0{};
    const PassClock::Wall w0{};
    // Each next() measures from the readings of the call before, so the calls below cannot be
    // reordered. In the last one the wall clock moves 3615 seconds and the monotonic one 15, which
    // leaves a gap of 3600.
    PassClock clock(m0, w0);
    EXPECT_EQ(clock.next(m0 + 15s, w0 + 15s), (PassTime{15, 0}));
    // The wall clock set back: no pause.
    EXPECT_EQ(clock.next(m0 + 30s, w0 - 1h), (PassTime{15, 0}));
    // Set forward by an hour: an hour's pause, measured from the last reading.
    EXPECT_EQ(clock.next(m0 + 45s, w0 - 1h + 1h + 15s), (PassTime{15, 3600}));
}

TEST(AgeBook, DesktopPetsAreActiveOthersAtHomeAndNewPetsStartWithDefaults) {
    state::CareBook book;
    book.pets["l_out"] = needs(80, 85, 70);
    book.pets["l_home"] = needs(50, 50, 50, 0, true);
    // l_new is not in the book, so it starts from 80, 85 and 70 and ages like l_out. l_home is in
    // the book but not in the list, so it ages as Home and wakes.
    age_book(book, {"l_out", "l_new"}, false, {3600, 0}, CarePace::Normal);
    expect_needs(book.pets["l_out"], needs(68, 75, 61));
    expect_needs(book.pets["l_new"], needs(68, 75, 61));
    expect_needs(book.pets["l_home"], needs(47, 75, 48));
}

TEST(AgeBook, AwayUserLetsDesktopPetsRest) {
    state::CareBook book;
    book.pets["l_out"] = needs(80, 50, 70);
    age_book(book, {"l_out"}, true, {3600, 0}, CarePace::Normal);
    expect_needs(book.pets["l_out"], needs(77, 75, 68));
}

TEST(AgeBook, GapIsRestedBeforeTheTick) {
    state::CareBook book;
    book.pets["l_out"] = needs(80, 80, 70, 0, true);
    // Two hours of rest wake the pet (energy 100), then the tick is active.
    age_book(book, {"l_out"}, false, {3600, 7200}, CarePace::Normal);
    // Resting first leaves 74, 100 and 66, then the active hour takes 12, 10 and 9. With the tick
    // first the pet would sleep through it and end at 69, 100 and 64.
    expect_needs(book.pets["l_out"], needs(74 - 12, 90, 66 - 9));
}

TEST(AgeBook, WithNoPetOutEveryPetIsHome) {
    state::CareBook book;
    book.pets["l_a"] = needs(80, 10, 70, 0, true);
    age_book(book, {}, false, {15, 0}, CarePace::Normal);
    // In Active mode 15 seconds of sleep would lift energy only to 10.1875 and the pet would sleep
    // on, so being awake proves the Home rules ran.
    EXPECT_FALSE(book.pets["l_a"].asleep);
}

// --- care rules ------------------------------------------------------------------

TEST(CareRules, Feeding) {
    // The bond from a snack depends on the food level before eating: 3 at 69.99, 1 at 70. Food at
    // 95 or a sleeping pet means a refusal, which must leave the needs untouched.
    struct Case {
        const char* name;
        Needs start;
        Food food;
        bool fed;
        Needs want;
    } cases[] = {
        {"meal_at_94_9_clamps", needs(94.9, 50, 50, 10), Food::Meal, true, needs(100, 55, 50, 11)},
        {"snack_below_70_bonds_3", needs(69.99, 50, 50), Food::Snack, true, needs(84.99, 50, 53, 3)},
        {"snack_at_70_bonds_1", needs(70, 50, 50), Food::Snack, true, needs(85, 50, 53, 1)},
        {"treat", needs(50, 50, 50), Food::Treat, true, needs(60, 50, 65, 3)},
        {"full_at_95", needs(95, 50, 50), Food::Meal, false, needs(95, 50, 50)},
        {"asleep", needs(20, 50, 50, 0, true), Food::Snack, false, needs(20, 50, 50, 0, true)},
        {"defaults_then_snack", state::kDefaultNeeds, Food::Snack, true, needs(95, 85, 73, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Needs n = c.start;
        EXPECT_EQ(feed_needs(n, c.food), c.fed);
        expect_needs(n, c.want);
    }
}

TEST(CareRules, PlayingNeedsEnergy15AndAnAwakePet) {
    Needs n = needs(50, 15, 50, 149);
    EXPECT_TRUE(play_needs(n));
    expect_needs(n, needs(47, 7, 70, 150));
    Needs tired = needs(50, 14.99, 50);
    EXPECT_FALSE(play_needs(tired));
    Needs asleep = needs(50, 90, 50, 0, true);
    EXPECT_FALSE(play_needs(asleep));
}

TEST(CareRules, WakingCostsFunOnlyWhenTired) {
    // Below 50 energy waking takes fun, here down to the floor of 0. At exactly 50 it is free, and
    // a pet already awake loses nothing even at 10.
    Needs tired = needs(50, 49, 3, 0, true);
    wake_needs(tired);
    expect_needs(tired, needs(50, 49, 0));
    Needs rested = needs(50, 50, 30, 0, true);
    wake_needs(rested);
    expect_needs(rested, needs(50, 50, 30));
    Needs awake = needs(50, 10, 30);
    wake_needs(awake);
    expect_needs(awake, needs(50, 10, 30));
}

TEST(CareRules, PettingClampsAndKeepsSleep) {
    Needs n = needs(50, 50, 97, 150, true);
    pet_needs(n);
    expect_needs(n, needs(50, 50, 100, 150, true));
}

TEST(CareFile, WritesThePrettyFormWithFractionalNumbers) {
    state::CareBook book;
    book.pets["l_cat"] = needs(80, 12.25, 0, 150, true);
    book.saved_at = 1765000000;
    EXPECT_EQ(state::care_book_pretty(book), R"({
  "pets": {
    "l_cat": {
      "food": 80.0,
      "energy": 12.25,
      "fun": 0.0,
      "bond": 150.0,
      "asleep": true
    }
  },
  "savedAt": 1765000000
})");
    // A value out of range is read as it is; the next change clamps it.
    auto read = state::read_care_book(R"({"savedAt":0,"pets":{"l_cat":{"asleep":false,"bond":0,"fun":1,"energy":50,"food":140}}})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->pets.at("l_cat").food, 140);
    // Zero hours take nothing off, so the drop from 140 to 100 comes from the clamp alone.
    step_needs(read->pets.at("l_cat"), 0, NeedsDecayMode::Active, CarePace::Normal);
    EXPECT_EQ(read->pets.at("l_cat").food, 100);
}

TEST(CardActions, DecodeEveryFormAndRefuseTheRest) {
    using T = CardAction::Type;
    // The parsed value is dereferenced unchecked, so each text must be valid JSON; the bare string
    // "play" parses and is refused for its shape.
    auto read = [](const char* text) { return read_card_action(*json::read(text)); };
    EXPECT_EQ(*read(R"({"type":"feed","food":"treat"})"), (CardAction{T::Feed, Food::Treat}));
    EXPECT_EQ(*read(R"({"type":"feed","food":{"meal":null}})"), (CardAction{T::Feed, Food::Meal}));
    EXPECT_EQ(read(R"({"type":"open"})")->type, T::Open);
    EXPECT_FALSE(read(R"({"type":"feed"})").ok());
    EXPECT_FALSE(read(R"({"type":"feed","food":"cake"})").ok());
    EXPECT_FALSE(read(R"({"type":"dance"})").ok());
    EXPECT_FALSE(read(R"({"food":"snack"})").ok());
    EXPECT_FALSE(read(R"("play")").ok());
}

}  // namespace
}  // namespace care

/*
 * Applies feeding, playing, sleeping, waking and petting to a pet's record. Each action goes
 * through with_entry, which checks the care setting, finds or makes the entry and runs a rule on
 * it under the care lock. Once that lock is released, save_care_book publishes the book. Feeding
 * and playing also send the pet's window a reaction, on success and on refusal alike. Reading a
 * card button's JSON into a CardAction is a separate step that touches no state.
 */
#include "care/feed.h"

#include <algorithm>
#include <utility>

#include "care/book.h"
#include "care/care.h"
#include "state/app_state.h"
#include "state/broadcast.h"

namespace care {

namespace {

struct FoodEffect {
    double food, energy, fun;
};

// The values are points of food, energy and fun to add, so a treat gives 10 food and 15 fun.
FoodEffect food_effect(Food food) {
    switch (food) {
        case Food::Meal: return {40, 5, 0};
        case Food::Treat: return {10, 0, 15};
        case Food::Snack: break;
    }
    return {15, 0, 3};
}

constexpr double kFullAt = 95;
constexpr double kHungryBelow = 70;
constexpr double kPlayNeedsEnergy = 15;
constexpr double kRestedAt = 50;
constexpr double kWakePenalty = 5;

std::optional<Food> food_from_name(std::string_view name) {
    if (name == "snack") return Food::Snack;
    if (name == "meal") return Food::Meal;
    if (name == "treat") return Food::Treat;
    return std::nullopt;
}

base::Result<Food> read_food(const json::Value& v) {
    if (v.is_string()) {
        if (auto f = food_from_name(v.get_ref<const std::string&>())) return *f;
        return base::fail("unknown variant `" + v.get<std::string>() + "`, expected one of `snack`, `meal`, `treat`");
    }
    // Only the key counts here and its value is ignored, so an object whose single key is meal
    // reads as Meal whatever it holds.
    if (v.is_object() && v.size() == 1)
        if (auto f = food_from_name(v.begin().key())) return *f;
    return base::fail("expected a food: `snack`, `meal` or `treat`");
}

// Runs `change` on the pet's entry (made with the default needs when
// missing) under the care lock; false when care is off (nothing done).
template <typename F>
bool with_entry(state::AppState& app, const std::string& key, F&& change) {
    // The settings lock lasts only for this condition, so it is released before the care lock is
    // taken.
    if (!app.settings.lock()->care) return false;
    auto book = app.care.lock();
    auto it = book->pets.find(key);
    if (it == book->pets.end()) it = book->pets.emplace(key, state::kDefaultNeeds).first;
    // Runs with the care lock held, so the change must not lock the book again or call
    // save_care_book.
    std::forward<F>(change)(it->second);
    return true;
}

}  // namespace

base::Result<CardAction> read_card_action(const json::Value& v) {
    using T = CardAction::Type;
    if (!v.is_object()) return base::fail("expected an object with a `type`");
    auto type = v.find("type");
    if (type == v.end()) return base::fail("missing field `type`");
    if (!type->is_string()) return base::fail("`type` must be a string");
    static constexpr std::pair<std::string_view, T> kTypes[] = {
        {"feed", T::Feed}, {"play", T::Play}, {"sleep", T::Sleep}, {"wake", T::Wake}, {"wave", T::Wave},
        {"jump", T::Jump}, {"stay", T::Stay}, {"home", T::Home},   {"open", T::Open}};
    const std::string& name = type->get_ref<const std::string&>();
    auto found = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return t.first == name; });
    if (found == std::end(kTypes)) return base::fail("unknown variant `" + name + "`");
    CardAction action;
    action.type = found->second;
    // A food sent with another type is neither checked nor stored, and the action keeps its
    // default Snack.
    if (action.type == T::Feed) {
        auto food = v.find("food");
        if (food == v.end()) return base::fail("missing field `food`");
        action.food = TRY(read_food(*food));
    }
    return action;
}

bool feed_needs(state::Needs& n, Food food) {
    if (n.asleep || n.food >= kFullAt) return false;
    // Must come before the food is added, because the bond depends on how hungry the pet was:
    // feeding at 69 adds 3, at 70 only 1.
    n.bond += n.food < kHungryBelow ? 3 : 1;
    const FoodEffect e = food_effect(food);
    n.food += e.food;
    n.energy += e.energy;
    n.fun += e.fun;
    // A meal at food 80 would make 120 and is cut to 100 here.
    clamp_needs(n);
    return true;
}

bool play_needs(state::Needs& n) {
    // The minimum of 15 is above the 8 that playing costs, so playing alone cannot take energy
    // below 7.
    if (n.asleep || n.energy < kPlayNeedsEnergy) return false;
    n.fun += 20;
    n.energy -= 8;
    n.food -= 3;
    n.bond += 2;
    clamp_needs(n);
    return true;
}

void wake_needs(state::Needs& n) {
    // Reads the flag, so it must run before the flag is cleared. With energy 30 and fun 3, fun
    // ends at 0.
    if (n.asleep && n.energy < kRestedAt) n.fun = std::max(n.fun - kWakePenalty, 0.0);
    n.asleep = false;
}

void pet_needs(state::Needs& n) {
    n.fun += 6;
    n.bond += 1;
    clamp_needs(n);
}

std::optional<std::string> care_feed_or_play(shell::Shell& shell, const std::string& instance_id,
                                             const std::string& pet_key, std::optional<Food> food) {
    state::AppState& app = state::get_app_state(shell);
    // Taken before the change and used only to choose the refusal sentence. The rule checks the
    // flag again under the lock.
    const std::optional<state::Needs> before = state::care_needs_of(app, pet_key);
    const bool was_asleep = before && before->asleep;
    bool done = false;
    const bool on = with_entry(app, pet_key, [&](state::Needs& n) { done = food ? feed_needs(n, *food) : play_needs(n); });
    // Publishes after a refusal too, since with_entry may have just made the entry.
    if (on) save_care_book(shell, {pet_key});
    if (done) {
        protocol::CareEvent event;
        if (food) {
            event.kind = protocol::CareEvent::Kind::Eat;
            event.food = *food;
        } else {
            event.kind = protocol::CareEvent::Kind::Play;
        }
        care_reaction(shell, instance_id, event);
        return std::nullopt;
    }
    care_reaction(shell, instance_id, protocol::CareEvent{protocol::CareEvent::Kind::Refuse, Food::Snack});
    if (was_asleep) return std::string(kAsleep);
    return std::string(food ? kNotHungry : kTooTired);
}

void care_feed_or_play(shell::Shell& shell, const std::string& instance_id, const std::string& pet_key,
                       std::uint8_t food) {
    // Passing an optional selects the overload above. Passing the number itself would call this
    // function again without end.
    std::optional<Food> choice;
    if (food <= static_cast<std::uint8_t>(Food::Treat)) choice = static_cast<Food>(food);
    (void)care_feed_or_play(shell, instance_id, pet_key, choice);
}

void care_reaction(shell::Shell& shell, std::string_view instance_id, const protocol::CareEvent& event) {
    state::send_to_pet_window(state::get_app_state(shell), state::pet_window_label(instance_id),
                              protocol::msg::Care{event});
}

void care_sleep(shell::Shell& shell, const std::string& pet_key) {
    // The flag is set at any energy, but a pet with 85 or more is woken again by the step of the
    // next care pass.
    if (with_entry(state::get_app_state(shell), pet_key, [](state::Needs& n) { n.asleep = true; }))
        save_care_book(shell, {pet_key});
}

void care_wake(shell::Shell& shell, const std::string& pet_key) {
    if (with_entry(state::get_app_state(shell), pet_key, wake_needs)) save_care_book(shell, {pet_key});
}

void pet_care(shell::Shell& shell, const std::string& pet_key, PetCareAction action) {
    const bool on = with_entry(state::get_app_state(shell), pet_key, [action](state::Needs& n) {
        if (action == PetCareAction::Petted) pet_needs(n);
        else wake_needs(n);
    });
    if (on) save_care_book(shell, {pet_key});
}

}  // namespace care

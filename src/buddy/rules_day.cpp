// Reminders, the water log, breaks and the morning and evening routines.
#include <algorithm>

#include "buddy/rules.h"
#include "library/text.h"

namespace buddy {

namespace {

// Shared by the "Later" of water and of breaks; routines wait twice as long.
constexpr std::uint64_t kLaterSecs = 900;
constexpr std::uint64_t kRoutineLaterSecs = 1800;
constexpr std::uint32_t kBreakTimerSecs = 300;

// Earliest first, with the lower id first when two fall due at the same second. Each rule that
// adds a reminder or moves its time must sort again.
void sort_reminders(std::vector<state::Reminder>& reminders) {
    std::stable_sort(reminders.begin(), reminders.end(), [](const state::Reminder& a, const state::Reminder& b) {
        return a.due_at != b.due_at ? a.due_at < b.due_at : a.id < b.id;
    });
}

// Returns a reference into the settings, not a copy. Every kind other than Evening is treated as
// the morning routine, here and in routine_day().
const std::vector<std::string>& routine_steps(const RuleContext& ctx, RoutineKind kind) {
    return kind == RoutineKind::Evening ? ctx.settings.evening.steps : ctx.settings.morning.steps;
}
state::RoutineDay& routine_day(RuleContext& ctx, RoutineKind kind) {
    return kind == RoutineKind::Evening ? ctx.book.evening : ctx.book.morning;
}

// Morning routines end with a jump, evening ones with the pets off to bed.
void celebrate_routine(RuleContext& ctx, RoutineKind kind) {
    ctx.reactions.push_back(protocol::msg::Command{kind == RoutineKind::Evening ? protocol::PetCommand::Bedtime
                                                                                 : protocol::PetCommand::Jump});
}

}  // namespace

// --- reminders ----------------------------------------------------------------

base::Status rule(RuleContext& ctx, const act::AddReminder& a) {
    // The text is checked after cleaning, and both refusals come before next_id moves, so a
    // refused reminder leaves the book as it was. due_at is stored as given, even if it has
    // already passed.
    std::string text = library::clean_text(a.text, library::kReminderTextLimit);
    if (text.empty()) return base::fail("Write what to remind you of.");
    auto& reminders = ctx.book.reminders;
    if (reminders.size() >= kMaxReminders) return base::fail("That's a lot of reminders. Clear a few first.");
    ctx.book.next_id = next_identifier(ctx.book.next_id);
    reminders.push_back({ctx.book.next_id, std::move(text), a.due_at});
    sort_reminders(reminders);
    return {};
}

base::Status rule(RuleContext& ctx, const act::DoneReminder& a) {
    auto& reminders = ctx.book.reminders;
    // Only a reminder that has fallen due counts as done; one removed ahead of time just
    // disappears. An unknown id changes nothing and still succeeds.
    const bool due = std::any_of(reminders.begin(), reminders.end(), [&](const state::Reminder& r) {
        return r.id == a.id && r.due_at <= ctx.clock.secs;
    });
    if (due && ctx.book.reminders_done < UINT32_MAX) ++ctx.book.reminders_done;
    std::erase_if(reminders, [&](const state::Reminder& r) { return r.id == a.id; });
    return {};
}

base::Status rule(RuleContext& ctx, const act::SnoozeReminder& a) {
    // Zero minutes become 60 seconds and anything above 1440 is cut to one day: 2000 gives 86400.
    const std::uint64_t delay = a.minutes == 0 ? 60 : 60 * std::uint64_t{std::min<std::uint32_t>(a.minutes, 1440)};
    auto& reminders = ctx.book.reminders;
    auto it = std::find_if(reminders.begin(), reminders.end(), [&](const state::Reminder& r) { return r.id == a.id; });
    // The delay runs from now, not from the old due time, so a reminder long overdue does not come
    // back at once.
    if (it != reminders.end()) it->due_at = ctx.clock.secs + delay;
    sort_reminders(reminders);
    return {};
}

// --- water and breaks -------------------------------------------------------------

base::Status rule(RuleContext& ctx, const act::Drink& a) {
    if (a.ml == 0) return base::fail("Enter how much you drank.");
    // Exactly 5000 ml is still accepted.
    if (a.ml > kMaxDrinkMl) return base::fail("That's more than 5 liters at once. Log it in parts.");
    auto& book = ctx.book;
    if (book.drinks.size() >= kMaxDrinks) return base::fail("That's a lot of drinks for one day.");
    book.next_drink = next_identifier(book.next_drink);
    book.drinks.push_back({book.next_drink, ctx.clock.secs, a.ml});
    // Drinking starts the next interval now and cancels a "Later".
    book.water_base = ctx.clock.secs;
    book.water_snooze = 0;
    return {};
}

base::Status rule(RuleContext& ctx, const act::RemoveDrink& a) {
    // water_base stays as it is: taking a drink out of the log does not bring back the interval
    // that ran before it.
    std::erase_if(ctx.book.drinks, [&](const state::Drink& d) { return d.id == a.id; });
    return {};
}

base::Status rule(RuleContext& ctx, const act::WaterLater&) {
    ctx.book.water_snooze = ctx.clock.secs + kLaterSecs;
    return {};
}

base::Status rule(RuleContext& ctx, const act::BreakTake&) {
    // The timer comes first because adding it can fail; TRY then returns the error before the
    // break times are touched.
    TRY(add_timer(ctx.book, kBreakTimerSecs, "Break", ctx.clock.secs));
    ctx.book.breaks.since = ctx.clock.secs;
    ctx.book.breaks.snooze_until = 0;
    return {};
}

base::Status rule(RuleContext& ctx, const act::BreakLater&) {
    ctx.book.breaks.snooze_until = ctx.clock.secs + kLaterSecs;
    return {};
}

// --- routines -------------------------------------------------------------------------

base::Status rule(RuleContext& ctx, const act::CheckStep& a) {
    const std::vector<std::string>& steps = routine_steps(ctx, a.routine);
    // A step number past the end of the list is ignored without an error.
    if (a.step >= steps.size()) return {};
    const std::string text = steps[a.step];
    state::RoutineDay& day = routine_day(ctx, a.routine);
    // Steps are remembered by their text, not their position, so two steps with the same text are
    // ticked together. Erasing first keeps a repeated tick from adding a second entry, and it is
    // all that unticking needs.
    std::erase(day.done, text);
    if (a.done) day.done.push_back(text);
    // Goes by the steps in the settings, so leftover texts in done do not matter. With "Brush" and
    // "Read" as steps and "Brush" done, ticking "Read" completes the routine.
    const bool complete = std::all_of(steps.begin(), steps.end(), [&](const std::string& s) {
        return std::find(day.done.begin(), day.done.end(), s) != day.done.end();
    });
    // Unticking a step leaves finished set, so ticking it again does not celebrate twice.
    if (!day.finished && complete) {
        day.finished = true;
        celebrate_routine(ctx, a.routine);
    }
    return {};
}

base::Status rule(RuleContext& ctx, const act::RoutineDone& a) {
    state::RoutineDay& day = routine_day(ctx, a.routine);
    // Ticks every step by copying the list from the settings, which also drops texts that are no
    // longer steps. The celebration is skipped if the routine was already finished through its
    // steps.
    day.done = routine_steps(ctx, a.routine);
    if (!day.finished) {
        day.finished = true;
        celebrate_routine(ctx, a.routine);
    }
    return {};
}

base::Status rule(RuleContext& ctx, const act::RoutineLater& a) {
    // Only the time of the next prompt moves, to 30 minutes from now; ticked steps and finished
    // stay as they are.
    routine_day(ctx, a.routine).snooze_until = ctx.clock.secs + kRoutineLaterSecs;
    return {};
}

}  // namespace buddy

/*
 * Turns the buddy's book, settings and clock into one snapshot for the manager window, then into
 * JSON. build_buddy_view copies the book's lists and works out the values that depend on time,
 * such as the water pace and live focus seconds, without changing the book. current_buddy_view
 * wraps it with the system locale, the away flag and the missed deliveries. Command answers and
 * the change event both go through buddy_view_to_value, so they have the same shape.
 */
#include "buddy/view.h"

#include "buddy/book.h"
#include "buddy/water.h"
#include "events/manager_events.h"
#include "locale/locale.h"
#include "state/app_state.h"

namespace buddy {

namespace {

// Pairs the configured steps with the day's marks, so the labels come from the settings and the
// ticks from the book.
RoutineView routine_view(const settings::RoutineConfig& config, const state::RoutineDay& day, const BuddyClock& clock) {
    RoutineView v;
    for (auto& [label, done] : routine_step_marks(config.steps, day.done)) v.steps.push_back({label, done});
    v.finished = day.finished;
    v.due = routine_due(config, day, clock);
    return v;
}

// Builds a JSON array by converting each item in order; an empty vector gives an empty array, not
// null.
template <typename T, typename F>
json::Value list(const std::vector<T>& items, F&& one) {
    json::Value a = json::Value::array();
    for (const T& item : items) a.push_back(one(item));
    return a;
}

json::Value routine_to_value(const RoutineView& r) {
    json::Value o = json::Value::object();
    o["steps"] = list(r.steps, [](const DeliveryStep& s) { return json::Value{{"label", s.label}, {"done", s.done}}; });
    o["finished"] = r.finished;
    o["due"] = r.due;
    return o;
}

}  // namespace

BuddyView build_buddy_view(const state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                           const Units& units, bool away) {
    const std::uint64_t now = clock.secs;
    const settings::WaterConfig& water = settings.water;
    BuddyView v;
    v.water.ml = book.drunk_ml();
    v.water.drinks = book.drinks;
    v.water.next = water_due_at(water, v.water.ml, book.water_base, book.water_snooze, now, clock.minute);
    const WaterWindow window = water_window_position(water.from, water.to, clock.minute);
    // The pace is the share of the goal that matches the elapsed share of the window: 120 of 840
    // minutes with a goal of 2100 ml gives 300. Outside the window it stays unset, and the length
    // check prevents a division by zero. The product is taken in 64 bits before dividing.
    if (window.inside && window.length != 0)
        v.water.pace_ml = static_cast<std::uint32_t>(std::uint64_t(window.since) * water.goal_ml / window.length);
    v.water.every_min = water_interval_minutes(water, v.water.ml, book.water_base, now, clock.minute);
    v.reminders = book.reminders;
    v.todos = book.todos;
    for (state::Todo& t : v.todos) {
        std::uint64_t extra = 0;
        // The linked task also shows focus time not yet credited to it: the seconds held in the
        // focus book plus those of the live phase.
        if (book.focus.todo && *book.focus.todo == t.id) extra = book.focus.todo_secs + live_focus_secs(book.focus, now);
        // Rounded down to whole minutes, so 125 seconds shows as 120 and the view does not differ
        // every second. This changes the view's copy; the book keeps the exact seconds.
        t.focus_secs = (t.focus_secs + extra) / 60 * 60;
    }
    v.morning = routine_view(settings.morning, book.morning, clock);
    v.evening = routine_view(settings.evening, book.evening, clock);
    v.focus = summarize_focus(book.focus, now);
    v.timers = book.timers;
    v.stopwatch = book.stopwatch;
    // Time at the computer is shown only with breaks enabled, no focus round in progress and a
    // known start; 0 in since means there is none.
    if (settings.breaks.enabled && book.focus.idle() && book.breaks.since != 0)
        v.at_computer = AtComputer{book.breaks.since, settings.breaks.after_min};
    // Only the number of deliveries is kept, not their content.
    v.waiting = static_cast<std::uint32_t>(collect_deliveries(book, settings, clock, units, away).size());
    return v;
}

BuddyView current_buddy_view(state::AppState& app, const state::BuddyBook& book, const settings::Settings& settings,
                             const BuddyClock& clock) {
    const locale::LocaleInfo& locale = locale::system_locale();
    BuddyView view = build_buddy_view(book, settings, clock, Units{locale.decimal, locale.metric}, app.away.load());
    // The missed deliveries live in the app state, not in the book, so they are filled in after
    // the build.
    view.missed = app.missed_deliveries.copy();
    return view;
}

json::Value buddy_view_to_value(const BuddyView& v) {
    json::Value water = json::Value::object();
    water["ml"] = v.water.ml;
    water["drinks"] = list(v.water.drinks, state::drink_to_value);
    // Absent values are written as an explicit null, so the reader finds the same keys each time.
    water["next"] = v.water.next ? json::Value(*v.water.next) : json::Value(nullptr);
    water["paceMl"] = v.water.pace_ml ? json::Value(*v.water.pace_ml) : json::Value(nullptr);
    water["everyMin"] = v.water.every_min;
    json::Value o = json::Value::object();
    o["water"] = std::move(water);
    o["reminders"] = list(v.reminders, state::reminder_to_value);
    o["todos"] = list(v.todos, state::todo_to_value);
    o["morning"] = routine_to_value(v.morning);
    o["evening"] = routine_to_value(v.evening);
    o["focus"] = focus_summary_to_value(v.focus);
    o["timers"] = list(v.timers, state::timer_to_value);
    o["stopwatch"] = state::stopwatch_to_value(v.stopwatch);
    if (v.at_computer) {
        json::Value at = json::Value::object();
        at["since"] = v.at_computer->since;
        at["breakAfterMin"] = v.at_computer->break_after_min;
        o["atComputer"] = std::move(at);
    } else {
        o["atComputer"] = nullptr;
    }
    o["waiting"] = v.waiting;
    // The single missed record is spread over two top-level lists, its keys and the unposted ones.
    o["missed"] = list(v.missed.keys, state::delivery_key_to_value);
    o["unposted"] = list(v.missed.unposted, state::delivery_key_to_value);
    return o;
}

std::string write_buddy_view(const BuddyView& view) { return json::write_compact(buddy_view_to_value(view)); }

void emit_buddy_changed(shell::Shell& shell, const BuddyView& view) {
    events::emit_to_manager(shell, "buddy-changed", buddy_view_to_value(view));
}

}  // namespace buddy

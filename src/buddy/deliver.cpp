/*
 * Works out which cards are waiting for the user from the book, the settings and one clock
 * reading, and holds the wording and answer buttons of each. collect_deliveries tests the
 * conditions in a fixed order and hands each one that holds to its own builder above. The book is
 * only read, so a card is listed again on each call until its condition stops holding. A button
 * carries a JSON action that names the answer and its arguments, and delivery_to_value turns a
 * finished delivery into JSON.
 */
#include "buddy/deliver.h"

#include <fmt/format.h>

#include "buddy/book.h"
#include "buddy/water.h"

namespace buddy {

namespace {

using json::Value;

Value action(std::string_view type) { return Value{{"type", std::string(type)}}; }

// Adds one argument to the bare action: type "drink" with key "ml" and value 250 gives an object
// holding both. Builders that need a second argument set it on the returned value.
template <typename T>
Value action(std::string_view type, std::string_view key, T value) {
    Value a = action(type);
    a[std::string(key)] = value;
    return a;
}

// The key carries the timer's id, so two finished timers give two separate deliveries.
Delivery timer_delivery(const state::Timer& t) {
    Delivery d;
    d.key = {"timer", t.id};
    d.icon = NudgeIcon::Hourglass;
    d.title = "Time's up!";
    d.text = fmt::format("{} is done.", timer_name(t));
    d.since = t.ends_at;
    Value more = action("timerAdd", "id", t.id);
    more["secs"] = 60;
    d.buttons = {make_delivery_button("OK", action("timerRemove", "id", t.id), true),
                 make_delivery_button("1 more minute", std::move(more), false),
                 make_delivery_button("Again", action("timerRestart", "id", t.id), false)};
    return d;
}

// Reads `book.focus.prompt` without testing it, so the caller must make sure a prompt is set, as
// collect_deliveries does.
Delivery focus_delivery(const state::BuddyBook& book, const settings::FocusConfig& focus) {
    Delivery d;
    d.key = {"focus", std::nullopt};
    d.icon = NudgeIcon::Tomato;
    const state::PromptAt& prompt = *book.focus.prompt;
    const auto* started = std::get_if<state::BreakStarted>(&prompt.prompt);
    if (!started) {
        d.title = "Break's over";
        d.text = "Ready for another round?";
        d.buttons = {make_delivery_button("Start focus", action("focusStart"), true),
                     make_delivery_button("Not now", action("focusDismiss"), false)};
        return d;
    }
    // The linked task counts only while it is still open. With no link, or a task that is done or
    // gone, `task` stays null, the text leaves the name out and the Done button is not offered.
    const state::Todo* task = nullptr;
    if (book.focus.todo)
        for (const state::Todo& t : book.todos)
            if (t.id == *book.focus.todo && !t.done) {
                task = &t;
                break;
            }
    d.title = "Break time!";
    // The number of rounds in the text is the configured interval, not the running total: with
    // `long_every` at 4, the eighth round also says 4 rounds.
    if (started->long_break) {
        d.text = task ? fmt::format("That's {} rounds on “{}”! Take a proper {}-minute break.", focus.long_every,
                                    task->text, focus.long_break_min)
                      : fmt::format("That's {} rounds! Take a proper {}-minute break.", focus.long_every,
                                    focus.long_break_min);
    } else {
        d.text = task ? fmt::format("Nice work on “{}”! Take {} minutes to stretch and look away from the screen.",
                                    task->text, focus.break_min)
                      : fmt::format("Nice work! Take {} minutes to stretch and look away from the screen.",
                                    focus.break_min);
    }
    d.buttons.push_back(make_delivery_button("OK", action("focusDismiss"), true));
    if (task) d.buttons.push_back(make_delivery_button("Done", action("focusDone", "id", task->id), false));
    d.buttons.push_back(make_delivery_button("5 more minutes", action("focusExtend", "minutes", 5), false));
    return d;
}

Delivery reminder_delivery(const state::Reminder& r) {
    Delivery d;
    d.key = {"reminder", r.id};
    d.icon = NudgeIcon::Bell;
    d.title = "Reminder";
    d.text = r.text;
    d.since = r.due_at;
    Value snooze = action("snoozeReminder", "id", r.id);
    snooze["minutes"] = 10;
    d.buttons = {make_delivery_button("Done", action("doneReminder", "id", r.id), true),
                 make_delivery_button("In 10 minutes", std::move(snooze), false)};
    return d;
}

// `word` serves as the delivery key and as the routine named in both actions, so an answer points
// at the same routine as the card. A routine without steps still gets a card, with a greeting
// instead of a list and another label on its main button.
Delivery routine_delivery(bool morning, const settings::RoutineConfig& config, const state::RoutineDay& day) {
    Delivery d;
    const char* word = morning ? "morning" : "evening";
    d.key = {word, std::nullopt};
    d.icon = morning ? NudgeIcon::Sun : NudgeIcon::Moon;
    const bool has_steps = !config.steps.empty();
    d.title = morning ? "Good morning!" : "Good evening";
    if (morning)
        d.text = has_steps ? "Your morning routine:" : "Rise and shine! Have a good day.";
    else
        d.text = has_steps ? "Time to wind down:" : "Time to wind down for the night.";
    for (auto& [label, done] : routine_step_marks(config.steps, day.done)) d.steps.push_back({label, done});
    const char* done_label = has_steps ? "All done" : (morning ? "Thanks!" : "Good night");
    d.buttons = {make_delivery_button(done_label, action("routineDone", "routine", word), true),
                 make_delivery_button("Later", action("routineLater", "routine", word), false)};
    return d;
}

// Both drink actions carry the amount itself, so an answer names the millilitres that were
// configured when the card was built.
Delivery water_delivery(const state::BuddyBook& book, const settings::WaterConfig& water, const Units& u) {
    Delivery d;
    d.key = {"water", std::nullopt};
    d.icon = NudgeIcon::Drop;
    d.title = "Water break";
    d.text = fmt::format("Time for some water. {} so far today.",
                         format_water_progress(book.drunk_ml(), water, u.decimal, u.metric));
    d.buttons = {
        make_delivery_button(water_button_label("Glass", water.glass_ml, water.glass_ml, water.unit, u.decimal, u.metric),
                             action("drink", "ml", water.glass_ml), true),
        make_delivery_button(water_button_label("Bottle", water.bottle_ml, water.glass_ml, water.unit, u.decimal, u.metric),
                             action("drink", "ml", water.bottle_ml), false),
        make_delivery_button("Later", action("waterLater"), false)};
    return d;
}

Delivery break_delivery(const state::BuddyBook& book, std::uint64_t now) {
    Delivery d;
    d.key = {"break", std::nullopt};
    d.icon = NudgeIcon::Coffee;
    d.title = "Time for a break";
    // The clock can stand before `since` when it was set back; the unsigned difference would then
    // wrap to a huge number, so it is taken as 0.
    const std::uint64_t e = now > book.breaks.since ? now - book.breaks.since : 0;
    d.text = fmt::format("You've been at it for {}. Stand up, stretch, rest your eyes.", break_duration_text(e));
    d.buttons = {make_delivery_button("Take 5 min", action("breakTake"), true),
                 make_delivery_button("Later", action("breakLater"), false)};
    return d;
}

}  // namespace

DeliveryButton make_delivery_button(std::string_view label, json::Value action, bool primary) {
    return DeliveryButton{std::string(label), std::move(action), primary};
}

// Uses the largest unit that divides the length evenly: 7200 s gives "2-hour", 5400 s "90-minute"
// and 45 s "45-second". A length over a minute that isn't whole minutes is written as minutes and
// seconds, so 90 s gives "1:30".
std::string timer_name(const state::Timer& t) {
    if (!t.label.empty()) return t.label;
    const std::uint32_t s = t.secs;
    std::string length;
    if (s % 3600 == 0)
        length = fmt::format("{}-hour", s / 3600);
    else if (s % 60 == 0)
        length = fmt::format("{}-minute", s / 60);
    else if (s > 59)
        length = fmt::format("{}:{:02}", s / 60, s % 60);
    else
        length = fmt::format("{}-second", s);
    return fmt::format("Your {} timer", length);
}

// Rounds down to whole minutes, so 59 s reads "0 min" and 7199 s reads "1 h 59 min".
std::string break_duration_text(std::uint64_t e) {
    if (e <= 3599) return fmt::format("{} min", e / 60);
    const std::uint64_t h = e / 3600, m = (e / 60) % 60;
    return m != 0 ? fmt::format("{} h {} min", h, m) : fmt::format("{} h", h);
}

std::vector<Delivery> collect_deliveries(const state::BuddyBook& book, const settings::Settings& settings,
                                         const BuddyClock& clock, const Units& units, bool away) {
    const std::uint64_t now = clock.secs;
    std::vector<Delivery> out;
    for (const state::Timer& t : book.timers)
        if (t.done) out.push_back(timer_delivery(t));
    if (book.focus.prompt) out.push_back(focus_delivery(book, settings.focus));
    for (const state::Reminder& r : book.reminders)
        if (r.due_at <= now) out.push_back(reminder_delivery(r));
    // Finished timers, the focus prompt and due reminders are already in the list, so they get
    // through in either case; the rest waits until the user is back and the focus round is over.
    if (away || book.focus.focus_running()) return out;
    if (routine_due(settings.morning, book.morning, clock)) out.push_back(routine_delivery(true, settings.morning, book.morning));
    if (routine_due(settings.evening, book.evening, clock)) out.push_back(routine_delivery(false, settings.evening, book.evening));
    const auto water_at = water_due_at(settings.water, book.drunk_ml(), book.water_base, book.water_snooze, now, clock.minute);
    if (water_at && now >= *water_at) out.push_back(water_delivery(book, settings.water, units));
    const settings::BreakConfig& breaks = settings.breaks;
    // A `since` of 0 means no stretch has begun; without that test the sum would lie far in the
    // past and the card would show at once. With `after_min` at 50 the card comes 3000 s after
    // `since`, or later if a snooze runs past that.
    if (breaks.enabled && book.focus.idle() && book.breaks.since != 0 &&
        now >= book.breaks.since + std::uint64_t(breaks.after_min) * 60 && now >= book.breaks.snooze_until)
        out.push_back(break_delivery(book, now));
    return out;
}

json::Value delivery_to_value(const Delivery& d) {
    Value o = Value::object();
    o["key"] = state::delivery_key_to_value(d.key);
    o["icon"] = std::string(protocol::delivery_icon_name(d.icon));
    o["title"] = d.title;
    o["text"] = d.text;
    // Written as null when the delivery has no start time, while steps and buttons are written as
    // arrays even when empty.
    o["since"] = d.since ? Value(*d.since) : Value(nullptr);
    Value steps = Value::array();
    for (const DeliveryStep& s : d.steps) steps.push_back(Value{{"label", s.label}, {"done", s.done}});
    o["steps"] = std::move(steps);
    Value buttons = Value::array();
    for (const DeliveryButton& b : d.buttons) {
        Value one = Value::object();
        one["label"] = b.label;
        one["action"] = b.action;
        one["primary"] = b.primary;
        buttons.push_back(std::move(one));
    }
    o["buttons"] = std::move(buttons);
    return o;
}

}  // namespace buddy

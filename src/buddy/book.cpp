#include "buddy/book.h"

#include <algorithm>

#include "buddy/focus.h"

namespace buddy {

void roll_buddy_day(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock) {
    // Byte order; a prefix sorts first.
    if (!book.day.empty() && !(clock.day > book.day)) return;
    count_focus_time(book.focus, clock.secs);
    credit_focus_to_task(book);

    std::vector<state::DayRecord> history = std::move(book.history);
    if (!book.day.empty()) {
        history.push_back(make_day_record(book, settings, clock.secs));
        if (history.size() > kMaxHistory) history.erase(history.begin(), history.end() - kMaxHistory);
    }

    state::BuddyBook next;
    next.day = clock.day;
    next.reminders = std::move(book.reminders);
    next.next_id = book.next_id;
    for (state::Todo& t : book.todos)
        if (!t.done) next.todos.push_back(std::move(t));
    next.next_todo = book.next_todo;
    next.focus.state = book.focus.state;
    next.focus.prompt = book.focus.prompt;
    next.focus.todo = book.focus.todo;
    next.focus.counted_to = std::max(book.focus.counted_to, clock.secs);
    next.timers = std::move(book.timers);
    next.next_timer = book.next_timer;
    next.stopwatch = std::move(book.stopwatch);
    next.breaks = book.breaks;
    next.history = std::move(history);
    if (next.focus.todo &&
        std::none_of(next.todos.begin(), next.todos.end(), [&](const state::Todo& t) { return t.id == *next.focus.todo; }))
        next.focus.todo.reset();
    book = std::move(next);
}

state::DayRecord make_day_record(const state::BuddyBook& book, const settings::Settings& settings, std::uint64_t now) {
    state::DayRecord r;
    r.day = book.day;
    r.focus_rounds = book.focus.rounds;
    r.focus_minutes = static_cast<std::uint32_t>((book.focus.focused_secs + live_focus_secs(book.focus, now)) / 60);
    r.water_ml = book.drunk_ml();
    r.water_goal_ml = settings.water.goal_ml;
    if (settings.morning.enabled || book.morning.finished) r.morning = book.morning.finished;
    if (settings.evening.enabled || book.evening.finished) r.evening = book.evening.finished;
    r.reminders_done = book.reminders_done;
    r.tasks_done = book.tasks_done;
    r.tasks = book.finished;
    return r;
}

std::vector<std::pair<std::string, bool>> routine_step_marks(const std::vector<std::string>& steps,
                                                             const std::vector<std::string>& done) {
    std::vector<std::pair<std::string, bool>> marks;
    marks.reserve(steps.size());
    for (const std::string& step : steps)
        marks.emplace_back(step, std::find(done.begin(), done.end(), step) != done.end());
    return marks;
}

std::uint32_t minutes_into_buddy_day(std::uint32_t minute) {
    const std::uint32_t m = minute % 1440;
    return m >= 240 ? m - 240 : m + 1200;
}

bool routine_due(const settings::RoutineConfig& config, const state::RoutineDay& day, const BuddyClock& clock) {
    if (!config.enabled || day.finished || clock.secs < day.snooze_until) return false;
    const std::uint32_t now = minutes_into_buddy_day(clock.minute);
    const std::uint32_t at = minutes_into_buddy_day(config.time);
    return at <= now && now < std::min<std::uint32_t>(at, 1260) + 180;
}

}  // namespace buddy

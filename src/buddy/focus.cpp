/*
 * Counts focused seconds lazily: `counted_to` marks the moment up to which time is already in the
 * totals, so only the part after it is still to be added. count_focus_time moves that part into
 * the totals and credit_focus_to_task then passes the task's share on, so counting has to come
 * first for a full credit. summarize_focus adds the uncounted part without changing the book.
 */
#include "buddy/focus.h"

#include <algorithm>

namespace buddy {

// With `counted_to` at 1500 and an end at 2000, `now` 1700 gives 200 and `now` 2500 gives 500.
std::uint64_t live_focus_secs(const state::FocusBook& focus, std::uint64_t now) {
    if (!focus.focus_running()) return 0;
    const std::uint64_t end = std::min(focus.running()->ends_at, now);
    return end > focus.counted_to ? end - focus.counted_to : 0;
}

void count_focus_time(state::FocusBook& focus, std::uint64_t now) {
    if (!focus.focus_running()) return;
    const std::uint64_t end = std::min(focus.running()->ends_at, now);
    const std::uint64_t counted = end > focus.counted_to ? end - focus.counted_to : 0;
    focus.focused_secs += counted;
    if (focus.todo) focus.todo_secs += counted;
    // The mark never moves back, so a clock set back cannot make the same seconds count twice.
    focus.counted_to = std::max(focus.counted_to, end);
}

void credit_focus_to_task(state::BuddyBook& book) {
    state::FocusBook& focus = book.focus;
    if (focus.todo) {
        auto it = std::find_if(book.todos.begin(), book.todos.end(),
                               [&](const state::Todo& t) { return t.id == *focus.todo && !t.done; });
        if (it != book.todos.end()) {
            it->focus_secs += focus.todo_secs;
            it->focus_rounds += focus.todo_rounds;
        } else {
            focus.todo.reset();
        }
    }
    // Cleared without a link too, so a task linked later doesn't inherit them.
    focus.todo_secs = 0;
    focus.todo_rounds = 0;
}

FocusSummary summarize_focus(const state::FocusBook& focus, std::uint64_t now) {
    FocusSummary s;
    s.rounds = focus.rounds;
    s.todo = focus.todo;
    s.minutes = static_cast<std::uint32_t>((focus.focused_secs + live_focus_secs(focus, now)) / 60);
    if (const auto* r = std::get_if<state::FocusRunning>(&focus.state)) {
        s.phase = r->phase;
        s.ends_at = r->ends_at;
    } else if (const auto* p = std::get_if<state::FocusPaused>(&focus.state)) {
        s.phase = p->phase;
        s.paused = true;
        s.left = p->left;
    }
    return s;
}

json::Value focus_summary_to_value(const FocusSummary& s) {
    json::Value o = json::Value::object();
    o["phase"] = s.phase ? json::Value(std::string(state::focus_phase_name(*s.phase))) : json::Value(nullptr);
    o["paused"] = s.paused;
    o["endsAt"] = s.ends_at ? json::Value(*s.ends_at) : json::Value(nullptr);
    o["left"] = s.left;
    o["rounds"] = s.rounds;
    o["minutes"] = s.minutes;
    o["todo"] = s.todo ? json::Value(*s.todo) : json::Value(nullptr);
    return o;
}

}  // namespace buddy

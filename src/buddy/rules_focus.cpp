// Focus rounds: the phases the user drives and the task linked to them.
#include <algorithm>

#include "buddy/focus.h"
#include "buddy/rules.h"

namespace buddy {

namespace {

// Length of a focus phase in seconds. A setting of 0 minutes counts as 1, so a phase is never
// empty: 0 gives 60 and 25 gives 1500. The widening to 64 bits comes before the multiplication.
std::uint64_t work_secs(const settings::Settings& settings) {
    return 60 * std::uint64_t{settings.focus.work_min == 0 ? 1u : settings.focus.work_min};
}

// Call this before the state changes, so that the time up to now is counted under the phase that
// is still in place.
void count(RuleContext& ctx) { count_focus_time(ctx.book.focus, ctx.clock.secs); }

// Begins a full focus phase from any state, replacing a running or paused one. The old phase is
// counted first; moving counted_to to now then keeps earlier time out of the new phase.
void start_focus_phase(RuleContext& ctx) {
    count(ctx);
    state::FocusBook& f = ctx.book.focus;
    f.state = state::FocusRunning{state::FocusPhase::Focus, ctx.clock.secs + work_secs(ctx.settings)};
    f.prompt.reset();
    f.counted_to = ctx.clock.secs;
}

state::Todo* open_task(state::BuddyBook& book, std::uint32_t id) {
    auto it = std::find_if(book.todos.begin(), book.todos.end(), [&](const state::Todo& t) { return t.id == id && !t.done; });
    return it == book.todos.end() ? nullptr : &*it;
}

constexpr const char* kNotToday = "That task isn't on today's list.";

}  // namespace

base::Status rule(RuleContext& ctx, const act::FocusStart&) {
    start_focus_phase(ctx);
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusPause&) {
    count(ctx);
    state::FocusBook& f = ctx.book.focus;
    if (const auto* r = f.running()) {
        // The subtraction is unsigned, so a phase already past its end is stored with 0 seconds
        // left instead of a wrapped number.
        const std::uint64_t left = r->ends_at > ctx.clock.secs ? r->ends_at - ctx.clock.secs : 0;
        f.state = state::FocusPaused{r->phase, left};
    }
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusResume&) {
    state::FocusBook& f = ctx.book.focus;
    if (const auto* p = std::get_if<state::FocusPaused>(&f.state)) {
        // The paused time is not counted.
        f.state = state::FocusRunning{p->phase, ctx.clock.secs + p->left};
        f.counted_to = ctx.clock.secs;
    }
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusStop&) {
    count(ctx);
    // Only the phase and its prompt go; the linked task stays linked for the next round.
    ctx.book.focus.state = state::FocusIdle{};
    ctx.book.focus.prompt.reset();
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusExtend& a) {
    // Zero minutes still adds one minute and anything above 60 is cut to an hour: 0 gives 60
    // seconds, 5 gives 300, 90 gives 3600.
    const std::uint64_t secs = a.minutes == 0 ? 60 : 60 * std::uint64_t{std::min<std::uint32_t>(a.minutes, 60)};
    state::BuddyBook& book = ctx.book;
    state::FocusBook& f = book.focus;
    auto* r = std::get_if<state::FocusRunning>(&f.state);
    if (!r) return {};
    if (r->phase == state::FocusPhase::Focus) {
        r->ends_at += secs;
        return {};
    }
    // A break whose "Break time!" prompt is still up is taken back: the round
    // that just ended goes on instead.
    if (!f.prompt || !std::holds_alternative<state::BreakStarted>(f.prompt->prompt)) return {};
    // Undoes the credit for the round, in the day's count and on the linked task. Both counters
    // stop at 0, and a task that was ticked in the meantime keeps its rounds.
    if (f.rounds > 0) {
        --f.rounds;
        if (f.todo)
            if (state::Todo* t = open_task(book, *f.todo); t && t->focus_rounds > 0) --t->focus_rounds;
    }
    f.state = state::FocusRunning{state::FocusPhase::Focus, ctx.clock.secs + secs};
    f.prompt.reset();
    f.counted_to = ctx.clock.secs;
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusDismiss&) {
    ctx.book.focus.prompt.reset();
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusLink& a) {
    // Checked before any counting, so a refused link leaves the book as it was. An empty id skips
    // the check and unlinks.
    if (a.id && !open_task(ctx.book, *a.id)) return base::fail(kNotToday);
    count_and_credit(ctx);
    ctx.book.focus.todo = a.id;
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusOn& a) {
    if (!open_task(ctx.book, a.id)) return base::fail(kNotToday);
    // Settle the time while the old link is still set; after the next assignment it would go to
    // the new task.
    count_and_credit(ctx);
    state::FocusBook& f = ctx.book.focus;
    f.todo = a.id;
    // A paused phase stays paused and a running focus phase keeps its end; just the link changes.
    // From idle or a break, a new focus phase starts.
    if (std::holds_alternative<state::FocusPaused>(f.state) || f.focus_running()) return {};
    start_focus_phase(ctx);
    return {};
}

base::Status rule(RuleContext& ctx, const act::FocusDone& a) {
    state::BuddyBook& book = ctx.book;
    const bool linked = book.focus.todo && *book.focus.todo == a.id;
    // Credit comes before the tick because finish_task copies the task into the finished list, and
    // that copy should include this time.
    if (linked) count_and_credit(ctx);
    if (set_todo_done(book.todos, a.id, true, ctx.clock.secs) == TodoChange::BecameDone) {
        finish_task(book, a.id);
        if (book.focus.todo && *book.focus.todo == a.id) book.focus.todo.reset();
        ctx.reactions.push_back(protocol::msg::Command{protocol::PetCommand::Jump});
    }
    book.focus.prompt.reset();
    return {};
}

}  // namespace buddy

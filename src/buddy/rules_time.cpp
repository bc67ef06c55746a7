// Countdown timers and the stopwatch.
#include <algorithm>

#include "buddy/rules.h"
#include "library/text.h"

namespace buddy {

namespace {

// The pointer is valid until timers changes size; null means no timer has this id.
state::Timer* find_timer(state::BuddyBook& book, std::uint32_t id) {
    auto it = std::find_if(book.timers.begin(), book.timers.end(), [&](const state::Timer& t) { return t.id == id; });
    return it == book.timers.end() ? nullptr : &*it;
}

}  // namespace

// Adds a timer that runs at once and returns its id. A set ends_at means running, an empty one
// means paused with the rest in left, and secs keeps the original length for a restart. Both
// limits are checked before the id advances, so a refused timer changes nothing.
base::Result<std::uint32_t> add_timer(state::BuddyBook& book, std::uint32_t secs, const std::string& label,
                                      std::uint64_t now) {
    if (secs == 0 || secs > kMaxTimerSecs) return base::fail("A timer can run from a second to 24 hours.");
    if (book.timers.size() >= kMaxTimers) return base::fail("That's a lot of timers. Clear a few first.");
    book.next_timer = next_identifier(book.next_timer);
    state::Timer t;
    t.id = book.next_timer;
    t.label = library::clean_text(label, library::kTimerLabelLimit);
    t.secs = secs;
    t.ends_at = now + secs;
    t.left = secs;
    book.timers.push_back(std::move(t));
    return book.next_timer;
}

base::Status rule(RuleContext& ctx, const act::TimerStart& a) {
    // The new id is not needed here; only a failure is passed on.
    TRY(add_timer(ctx.book, a.secs, a.label, ctx.clock.secs));
    return {};
}

base::Status rule(RuleContext& ctx, const act::TimerPause& a) {
    state::Timer* t = find_timer(ctx.book, a.id);
    if (!t || t->done) return {};
    // A timer paused in its last second (or just past it) keeps one second.
    if (t->ends_at) t->left = std::max<std::uint64_t>(*t->ends_at > ctx.clock.secs ? *t->ends_at - ctx.clock.secs : 0, 1);
    // Clearing the end is what marks the timer as paused. Pausing it again skips the computation
    // above, so left keeps its value.
    t->ends_at.reset();
    return {};
}

base::Status rule(RuleContext& ctx, const act::TimerResume& a) {
    state::Timer* t = find_timer(ctx.book, a.id);
    // A finished timer is not revived here; TimerAdd and TimerRestart do that.
    if (!t || t->done || t->ends_at) return {};
    t->ends_at = ctx.clock.secs + t->left;
    return {};
}

base::Status rule(RuleContext& ctx, const act::TimerAdd& a) {
    state::Timer* t = find_timer(ctx.book, a.id);
    if (!t) return {};
    // Zero seconds still adds one, and a single addition is capped at the longest timer length.
    const std::uint64_t add = a.secs == 0 ? 1 : std::min(a.secs, kMaxTimerSecs);
    // A finished timer runs again for just the added time, counted from now. A running one has its
    // end moved, and a paused one stays paused with more left. The original secs is untouched, so
    // a restart ignores additions.
    if (t->done) {
        t->done = false;
        t->ends_at = ctx.clock.secs + add;
    } else if (t->ends_at) {
        *t->ends_at += add;
    } else {
        t->left += add;
    }
    return {};
}

base::Status rule(RuleContext& ctx, const act::TimerRestart& a) {
    state::Timer* t = find_timer(ctx.book, a.id);
    if (!t) return {};
    t->done = false;
    // Runs the full length from now, whether the timer was running, paused or finished.
    t->ends_at = ctx.clock.secs + t->secs;
    t->left = t->secs;
    return {};
}

base::Status rule(RuleContext& ctx, const act::TimerRemove& a) {
    std::erase_if(ctx.book.timers, [&](const state::Timer& t) { return t.id == a.id; });
    return {};
}

base::Status rule(RuleContext& ctx, const act::StopwatchStart&) {
    // A second start must keep the first moment, or the time since then would be lost.
    if (!ctx.book.stopwatch.since) ctx.book.stopwatch.since = ctx.clock.ms;
    return {};
}

base::Status rule(RuleContext& ctx, const act::StopwatchPause&) {
    state::Stopwatch& sw = ctx.book.stopwatch;
    // Folds the current run into the total: 2000 ms elapsed, started at 10000 and paused at 13500
    // gives 5500. If the clock has gone back behind the start, the run adds nothing.
    if (sw.since && *sw.since <= ctx.clock.ms) sw.elapsed_ms += ctx.clock.ms - *sw.since;
    sw.since.reset();
    return {};
}

base::Status rule(RuleContext& ctx, const act::StopwatchLap&) {
    state::Stopwatch& sw = ctx.book.stopwatch;
    if (!sw.since || sw.laps.size() >= kMaxLaps) return {};
    // A lap stores the total time so far, not the time since the previous lap. Laps are ignored
    // while paused or once the list is full.
    sw.laps.push_back(sw.elapsed_ms + (ctx.clock.ms > *sw.since ? ctx.clock.ms - *sw.since : 0));
    return {};
}

base::Status rule(RuleContext& ctx, const act::StopwatchReset&) {
    ctx.book.stopwatch = state::Stopwatch{};
    return {};
}

}  // namespace buddy

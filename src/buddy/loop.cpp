/*
 * Runs the buddy's passes, one when a request arrives and otherwise about once a second. Each pass
 * reads the clock and the user's presence, then locks the book, rolls the day, advances rounds,
 * routines and timers, and derives the deliveries, the view and the tray texts from the result.
 * Sounds, queued broadcasts and tray updates follow once the lock is released. The quiet state,
 * the tray and the view are sent on only when they differ from what was last sent.
 */
#include "buddy/loop.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/log.h"
#include "buddy/book.h"
#include "buddy/clock.h"

namespace buddy {

namespace {

constexpr auto kPowerEvery = std::chrono::seconds(30);
constexpr auto kMicEvery = std::chrono::seconds(5);
// Longer than kMicEvery, so a call doesn't drop out between two microphone checks.
constexpr std::uint64_t kCallHold = 30;
constexpr std::uint64_t kAwayAfter = 300;
constexpr std::uint64_t kGap = 120;
constexpr std::uint64_t kLateEnd = 300;
constexpr std::uint64_t kPromptLife = 1800;

protocol::PetMessage command(protocol::PetCommand c) { return protocol::PetMessage{protocol::msg::Command{c}}; }

// Rounds up and never goes below 1: 61 s left gives 2, while 5 s left or an end already past gives
// 1.
std::uint64_t minutes_until(std::uint64_t ends_at, std::uint64_t now) {
    const std::uint64_t left = ends_at > now ? ends_at - now : 0;
    return std::max<std::uint64_t>(1, (left + 59) / 60);
}

}  // namespace

// The mode is inferred from the end time alone: one that falls exactly on the start of the next
// buddy day reads as until tomorrow.
DndMode dnd_mode(std::uint64_t dnd_until, std::uint64_t now) {
    if (dnd_until <= now) return DndMode::Off;
    return dnd_until == next_buddy_day_start(now) ? DndMode::UntilTomorrow : DndMode::UntilTime;
}

TraySummary buddy_tray_summary(const state::BuddyBook& book, const settings::Settings& settings,
                               const BuddyClock& clock, const Units& units, bool away, std::uint64_t dnd_until) {
    TraySummary s;
    s.waiting = static_cast<std::uint32_t>(collect_deliveries(book, settings, clock, units, away).size());
    s.water_ml = book.drunk_ml();
    const FocusSummary focus = summarize_focus(book.focus, clock.secs);
    s.focus_phase = focus.phase;
    s.focus_paused = focus.paused;
    s.dnd = dnd_mode(dnd_until, clock.secs);
    return s;
}

std::optional<std::string> buddy_status_text(const state::BuddyBook& book, std::uint64_t now) {
    if (const auto* r = book.focus.running()) {
        const std::uint64_t m = minutes_until(r->ends_at, now);
        return r->phase == state::FocusPhase::Focus ? fmt::format("{}m", m) : fmt::format("Break {}m", m);
    }
    if (std::holds_alternative<state::FocusPaused>(book.focus.state)) return "Paused";
    const state::Timer* soonest = nullptr;
    for (const state::Timer& t : book.timers)
        if (t.running() && (!soonest || *t.ends_at < *soonest->ends_at)) soonest = &t;
    if (!soonest) return std::nullopt;
    std::string label = soonest->label.empty() ? "Timer" : soonest->label;
    // The first 12 characters (code points), not bytes.
    std::size_t count = 0, cut = 0;
    while (cut < label.size() && count < 12) {
        const auto c = static_cast<unsigned char>(label[cut]);
        cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    // A broken sequence at the end can push `cut` past the size, and resize would then lengthen
    // the label.
    label.resize(std::min(cut, label.size()));
    return fmt::format("{} {}m", label, minutes_until(*soonest->ends_at, now));
}

BuddyLoop::BuddyLoop(state::AppState& app, BuddyHost& host) : app_(app), host_(host), started_(host.mono()) {}

void BuddyLoop::presence(std::uint64_t now) {
    const Mono mono = host_.mono();
    if (!power_checked_ || mono - *power_checked_ >= kPowerEvery) {
        host_.check_power_saver();
        power_checked_ = mono;
    }
    // True only on a pass that actually probes; in between, `mic_seen_` carries the answer.
    bool mic_now = false;
    if (!mic_checked_ || mono - *mic_checked_ >= kMicEvery) {
        mic_checked_ = mono;
        mic_now = host_.microphone_in_use();
        if (mic_now) mic_seen_ = now;
    }
    const std::optional<std::uint64_t> idle = host_.idle_seconds();
    in_call_ = mic_seen_ && now < *mic_seen_ + kCallHold;
    away_ = false;
    if (idle && !mic_now) {
        std::uint64_t quiet_for = *idle;
        // Microphone use counts as activity: 900 s idle with the microphone seen in use 100 s ago
        // gives 100, which is under kAwayAfter, so someone talking without typing isn't away.
        if (mic_seen_) quiet_for = std::min(quiet_for, now > *mic_seen_ ? now - *mic_seen_ : 0);
        away_ = quiet_for >= kAwayAfter;
    }
    if (away_ != prev_away_ || in_call_ != prev_in_call_) {
        app_.away.store(away_);
        app_.in_call.store(in_call_);
        host_.emit_run_state_changed();
    }
}

void BuddyLoop::advance(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                        std::uint64_t gap, std::vector<protocol::PetMessage>& queued, bool& rang) {
    const std::uint64_t now = clock.secs;
    state::FocusBook& focus = book.focus;

    // A new stretch at the computer; after a gap, pacing and focus restart.
    if (gap > kGap || book.breaks.since == 0 || (prev_away_ && !away_)) book.breaks = {now, 0};
    if (gap > kGap) {
        book.water_base = std::max(book.water_base, now);
        // Normally the time of the previous pass. Focus is counted up to there and `counted_to`
        // then jumps to `now`, so the gap itself adds no focus time.
        const std::uint64_t t0 = now > gap ? now - gap : 0;
        count_focus_time(focus, t0);
        focus.counted_to = std::max(focus.counted_to, now);
        // A round due to end no later than kLateEnd after `t0`, and now over for longer than that,
        // still counts but starts no break. With `t0` 1000 and `now` 2000, an end at 1200 counts;
        // an end at 1400 lies past the 1300 limit and is closed below without a round.
        if (const auto* r = focus.running(); r && r->phase == state::FocusPhase::Focus && t0 + kLateEnd >= r->ends_at &&
                                             now > r->ends_at + kLateEnd) {
            ++focus.rounds;
            if (focus.todo) ++focus.todo_rounds;
            focus.state = state::FocusIdle{};
            focus.prompt.reset();
        }
        credit_focus_to_task(book);
    }

    if (focus.prompt && focus.prompt->at + kPromptLife <= now) focus.prompt.reset();

    if (const auto* r = focus.running(); r && now >= r->ends_at) {
        // Copied because the branches below replace `focus.state`, which would leave `r` dangling.
        const state::FocusRunning ended = *r;
        if (now > ended.ends_at + kLateEnd) {
            focus.state = state::FocusIdle{};
            focus.prompt.reset();
        } else if (ended.phase == state::FocusPhase::Focus) {
            // Has to run while the state is still the focus phase; after the switch to a break it
            // would count nothing.
            count_focus_time(focus, ended.ends_at);
            ++focus.rounds;
            if (focus.todo) ++focus.todo_rounds;
            const auto& cfg = settings.focus;
            // Uses the count just raised: with `long_every` at 4, rounds 4 and 8 get the long
            // break. A setting of 0 turns long breaks off and must not reach the modulo.
            const bool long_break = cfg.long_every != 0 && focus.rounds % cfg.long_every == 0;
            const std::uint64_t minutes = std::max<std::uint64_t>(1, long_break ? cfg.long_break_min : cfg.break_min);
            focus.state = state::FocusRunning{long_break ? state::FocusPhase::LongBreak : state::FocusPhase::Break,
                                              now + minutes * 60};
            focus.prompt = state::PromptAt{state::BreakStarted{long_break}, now};
            queued.push_back(command(protocol::PetCommand::Jump));
            book.breaks = {now, 0};
        } else {
            focus.state = state::FocusIdle{};
            focus.prompt = state::PromptAt{state::BreakOver{}, now};
        }
    }
    credit_focus_to_task(book);

    // Routine greetings: the morning one wakes the pets.
    const auto greet = [&](const settings::RoutineConfig& cfg, state::RoutineDay& day, bool morning) {
        // During a focus round `greeted` stays unset, so the greeting can still come afterwards if
        // the routine is due then.
        if (day.greeted || focus.focus_running()) return;
        if (!routine_due(cfg, day, clock)) return;
        day.greeted = true;
        if (morning) queued.push_back(command(protocol::PetCommand::Wake));
    };
    greet(settings.morning, book.morning, true);
    greet(settings.evening, book.evening, false);

    for (state::Timer& t : book.timers) {
        if (t.done || !t.ends_at || now < *t.ends_at) continue;
        t.done = true;
        t.left = 0;
        // Timers that ran out 61 s ago or more, for example during sleep, are marked done without
        // asking for a sound.
        if (now - *t.ends_at < 61) rang = true;
    }
}

void BuddyLoop::pass(const state::BuddyMailbox::Requests& mail) {
    const BuddyClock clock = host_.clock();
    const std::uint64_t now = clock.secs;
    const std::uint64_t gap = now > prev_now_ ? now - prev_now_ : 0;
    const settings::Settings settings = app_.settings.copy();
    const Units units = host_.units();

    // Comes first because the call handling and the book's advance below read `away_` and
    // `in_call_`.
    presence(now);

    // Do-not-disturb runs out.
    bool dnd = false;
    std::uint64_t d = app_.dnd_until.load();
    if (d != 0 && now < d) {
        dnd = true;
    } else if (d != 0) {
        // Clears the time only if it is still the value read above. If another thread has set a
        // new one, the exchange fails and loads it into `d`, and the branch below judges that
        // instead.
        if (app_.dnd_until.compare_exchange_strong(d, 0)) {
            host_.save_run_book();
            host_.emit_run_state_changed();
        } else {
            dnd = now < d;
        }
    }

    // Hiding in calls.
    const bool hidden_for_call = in_call_ && settings.hide_in_calls;
    if (app_.hidden_for_call.exchange(hidden_for_call) != hidden_for_call) {
        // The end of a call shows the pets again only if no other reason to hide them remains.
        const bool hidden = app_.hidden.load() || app_.full_screen.load() || hidden_for_call;
        host_.broadcast(protocol::PetMessage{protocol::msg::Hidden{hidden}});
        host_.set_pets_visible(!hidden);
        if (hidden_for_call) host_.hide_card();
    }
    const bool call_quiet = in_call_ && settings.quiet_calls;

    std::vector<protocol::PetMessage> queued;
    bool rang = false;
    bool focus_running = false;
    std::vector<Delivery> deliveries;
    BuddyView view;
    std::optional<std::string> status;
    TraySummary summary;
    {
        auto book = app_.buddy.lock();
        const state::BuddyBook before = *book;
        roll_buddy_day(*book, settings, clock);
        // The first pass is treated as following a gap of at least 121 s, so the restart rules for
        // breaks, water and focus apply to a book carried over from before.
        advance(*book, settings, clock, first_ ? std::max<std::uint64_t>(gap, kGap + 1) : gap, queued, rang);
        if (*book != before) host_.save_book(*book);
        deliveries = collect_deliveries(*book, settings, clock, units, away_);
        view = build_buddy_view(*book, settings, clock, units, away_);
        status = buddy_status_text(*book, now);
        summary = buddy_tray_summary(*book, settings, clock, units, away_, app_.dnd_until.load());
        focus_running = book->focus.focus_running();
    }
    const bool quiet_base = dnd || call_quiet;

    // A running focus round doesn't silence timers; it only adds to the quiet state broadcast to
    // the pets below.
    if (rang && settings.timers.sound && !quiet_base) host_.play_timer_sound();
    for (const protocol::PetMessage& m : queued) host_.broadcast(m);

    const bool quiet = quiet_base || focus_running;
    if (app_.quiet.exchange(quiet) != quiet) host_.broadcast(protocol::PetMessage{protocol::msg::Quiet{quiet}});

    if (!tray_summary_ || *tray_summary_ != summary) {
        host_.refresh_tray_menu();
        tray_summary_ = summary;
    }
    if (status != status_) {
        host_.set_tray_status(status);
        status_ = status;
    }

    RouteInput in;
    in.deliveries = &deliveries;
    in.mail = mail;
    in.quiet = quiet_base;
    in.was_quiet = prev_quiet_;
    in.theme = settings.theme;
    in.started = started_;
    in.own_timer_sound = settings.timers.sound;
    // Routing goes before the missed and unposted lists are read, so they follow from this pass.
    // `in` points at the local `deliveries` and must not outlive it.
    router_.route(host_, in);

    view.missed = {router_.missed(deliveries), router_.unposted(deliveries)};
    app_.missed_deliveries.set(view.missed);
    // Told when what waits unseen changes; nothing left unseen needs no line.
    const bool missed_changed = !last_view_ || last_view_->missed != view.missed;
    if (missed_changed && !view.missed.keys.empty())
        LOG_INFO("purrlocke_lib::buddy::deliver", "missed with no pet out: {} shown as notifications, {} not shown",
                 view.missed.keys.size() - view.missed.unposted.size(), view.missed.unposted.size());
    if (!last_view_ || *last_view_ != view) {
        host_.emit_buddy_changed(view);
        last_view_ = view;
    }

    prev_away_ = away_;
    prev_in_call_ = in_call_;
    prev_now_ = now;
    prev_quiet_ = quiet_base;
    first_ = false;
}

void run_buddy_loop(state::AppState& app, BuddyHost& host) {
    BuddyLoop loop(app, host);
    state::BuddyMailbox& mailbox = app.buddy_mailbox;
    for (;;) {
        state::BuddyMailbox::Requests mail;
        {
            std::unique_lock lock(mailbox.mutex);
            mailbox.cv.wait_for(lock, std::chrono::seconds(1), [&] { return mailbox.requests.signal; });
            // Takes the requests and clears the signal in one step under the lock; a signal left
            // set would make the next wait return at once. The pass then runs with the mailbox
            // unlocked, so posting a request doesn't have to wait for it.
            mail = std::exchange(mailbox.requests, {});
        }
        loop.pass(mail);
    }
}

}  // namespace buddy

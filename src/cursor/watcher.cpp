/*
 * Runs the loop that follows the cursor for the pets. Each watch_once looks after stalled pages,
 * collects the ready pets, checks displays and full screen when their timers are due, reads the
 * cursor, handles the hover card and ends with tick, whose messages it sends. Timers and cursor
 * memory live in WatcherRun, while frames and near flags live in state.instances. That table is
 * locked only for short stretches and may change between them, so pets are looked up again by
 * label.
 */
#include "cursor/watcher.h"

#include <algorithm>
#include <thread>

#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "state/pet_windows.h"
#include "windows/pet.h"

namespace cursor {

using namespace std::chrono_literals;

namespace {
constexpr double kCardMargin = 14;
constexpr auto kCardLeaveDelay = 400ms;
}  // namespace

bool hover_card_step(state::AppState& state, shell::Point cursor, const WatcherHooks& hooks) {
    bool hide = false;
    {
        auto card = state.card_state.lock();
        if (!card->owner || card->delivery) return false;
        std::optional<shell::Rect> pet;
        {
            // Taken while card_state is held: code that needs both locks must take them in this
            // order, or two threads can deadlock.
            auto table = state.instances.lock();
            if (auto it = table->find(*card->owner); it != table->end()) pet = it->second.frame;
        }
        if (!pet) {
            hide = true;
        } else {
            const state::CardRect& r = card->rect;
            const double left = std::min(r.x, pet->x) - kCardMargin, right = std::max(r.x + r.w, pet->x + pet->w) + kCardMargin;
            const double top = std::min(r.y, pet->y) - kCardMargin, bottom = std::max(r.y + r.h, pet->y + pet->h) + kCardMargin;
            const bool inside = left <= cursor.x && cursor.x <= right && top <= cursor.y && cursor.y <= bottom;
            const Clock::time_point now = hooks.now();
            if (inside) {
                card->left_at.reset();
            } else {
                // The delay runs from the first step that sees the cursor outside: seen at 1000 ms
                // and still outside at 1400 ms, the card is hidden. Coming back inside clears the
                // time, so the next departure gets the full delay.
                if (!card->left_at) card->left_at = now;
                hide = now - *card->left_at >= kCardLeaveDelay;
            }
        }
    }
    // The card lock ended with the block above, so the hook is free to take it.
    if (hide && hooks.hide_card) hooks.hide_card();
    return !hide;
}

milliseconds watch_once(shell::Shell& shell, state::AppState& state, WatcherRun& run, const WatcherHooks& hooks) {
    // Before the ready pets: a stalled page is a pet that is not ready.
    if (const Clock::time_point now = hooks.now(); now - run.pages_timer > 2s) {
        run.pages_timer = now;
        windows::reload_stalled_pet_pages(shell, state, now);
    }
    std::vector<PetFrame> pets;
    {
        auto table = state.instances.lock();
        for (const auto& [label, window] : *table)
            if (window.ready) pets.push_back({label, window.frame, false});
    }
    if (pets.empty()) {
        state.cursor_wake.wait_for(kIdleWait);
        // The waiting is already done, so zero makes the loop step again at once. Returning here
        // also leaves the display and full-screen timers alone; if overdue, those checks run on
        // the first step with a ready pet.
        return milliseconds{0};
    }
    Clock::time_point now = hooks.now();
    if (now - run.displays_timer > 2s) {
        // Set to now rather than moved on by 2 s, so a long pause is followed by one refresh and
        // not a burst.
        run.displays_timer = now;
        if (hooks.refresh_displays) hooks.refresh_displays();
    }
    if (now - run.full_screen_timer > 2s) {
        run.full_screen_timer = now;
        bool setting = state.settings.with([](const settings::Settings& s) { return s.hide_in_full_screen; });
        // With the setting off this is false without asking the hook, so switching it off during
        // full screen counts as a change below and the pets' visibility is worked out again.
        bool full = setting && hooks.full_screen && hooks.full_screen();
        if (state.full_screen.exchange(full) != full) {
            bool hidden = state.pets_hidden();
            state::broadcast_pet_message(state, protocol::msg::Hidden{.hidden = hidden});
            state::set_pet_windows_visible(shell, state, !hidden);
            if (full && hooks.hide_card) hooks.hide_card();
        }
    }
    std::optional<shell::Point> cursor = hooks.cursor_position ? hooks.cursor_position() : std::nullopt;
    // Where the pointer is can't be told: the rest of the step waits, the
    // hover card's clock included, so a card stays while the pointer may
    // well be on it.
    if (!cursor) return kNoCursorSleep;
    bool hidden = state.pets_hidden();
    const bool card_open = hover_card_step(state, *cursor, hooks);
    {
        auto table = state.instances.lock();
        // Pets closed since the copy drop out; the near flags come from the table.
        std::vector<PetFrame> live;
        for (auto& pet : pets)
            if (auto it = table->find(pet.label); it != table->end()) live.push_back({pet.label, pet.frame, it->second.near});
        now = hooks.now();
        TickResult result = tick(run.memory, live, cursor, {.hidden = hidden, .energy_saver = state.energy_saver.load(), .card_open = card_open}, now);
        for (const PetOutcome& out : result.pets) {
            auto it = table->find(out.label);
            if (it == table->end()) continue;
            if (out.send == Send::Cursor) state::send_to_window(it->second, protocol::msg::Cursor{.x = cursor->x, .y = cursor->y});
            if (out.send == Send::CursorLeave) state::send_to_window(it->second, protocol::msg::CursorLeave{});
            // The next step reads this as was_near. If it stayed false, a pet in reach would be
            // sent Cursor on every step and would get no CursorLeave.
            it->second.near = out.near;
        }
        return result.sleep;
    }
}

void run_cursor_watcher(shell::Shell& shell, state::AppState& state, WatcherHooks hooks) {
    WatcherRun run(hooks.now());
    for (;;) {
        milliseconds sleep = watch_once(shell, state, run, hooks);
        if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
    }
}

}  // namespace cursor

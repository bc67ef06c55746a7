// The "cursor-watcher" thread: tells pet pages where the cursor is while it
// is within reach, hides the pets while a full-screen window is active,
// keeps the display cache fresh and loads again a pet page that stalled
// before it was ready.
#pragma once

#include <functional>
#include <optional>

#include "cursor/tick.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace cursor {

// What the watcher asks of the desktop (desktop_hooks.h fills them in for
// the program).
struct WatcherHooks {
    std::function<std::optional<shell::Point>()> cursor_position;  // layout pixels
    std::function<bool()> full_screen;                            // any error: false
    std::function<void()> refresh_displays;                       // may be empty
    std::function<void()> hide_card;                              // may be empty
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// The watcher's own state between steps.
struct WatcherRun {
    Memory memory;
    Clock::time_point displays_timer;
    Clock::time_point full_screen_timer;
    Clock::time_point pages_timer;
    explicit WatcherRun(Clock::time_point start)
        : memory(start), displays_timer(start), full_screen_timer(start), pages_timer(start) {}
};

// The hover card's part of a step: while a hover card is up (an owner, no
// delivery), hides it (through `hooks.hide_card`) once the cursor has stayed
// outside the pet and the card, grown by 14 px, for 400 ms, or at once when
// the pet's window is gone. True while the hover card stays open.
bool hover_card_step(state::AppState& state, shell::Point cursor, const WatcherHooks& hooks);

// One step; returns how long to sleep before the next (zero after waiting
// for the wake-up). Holds no lock while calling a hook.
milliseconds watch_once(shell::Shell& shell, state::AppState& state, WatcherRun& run, const WatcherHooks& hooks);

// The thread body; never returns.
[[noreturn]] void run_cursor_watcher(shell::Shell& shell, state::AppState& state, WatcherHooks hooks);

}  // namespace cursor

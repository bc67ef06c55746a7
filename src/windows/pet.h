// Pet windows: one small transparent, click-through window per pet that is
// out, each holding one pet page. This file makes and closes them and keeps
// the instances table (AppState::instances, keyed by "pet-<id>") in step.
//
// Threads: every function may be called from any thread but the table lock
// is never held while a window is built. Window operations go through the
// shell's main-thread queue, in the order they are issued.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"
#include "state/app_state.h"
#include "state/displays.h"

namespace windows {

inline constexpr double kMinPetScale = 0.25;
inline constexpr double kMaxPetScale = 1.5;
inline constexpr double kDefaultPetScale = 0.5;
// One cell of a Codex sprite sheet, in logical pixels at scale 1.
inline constexpr double kCellWidth = 192;
inline constexpr double kCellHeight = 208;
// More pets than this raise the memory warning (once per run).
inline constexpr std::size_t kManyPetsThreshold = 20;
// Where a pet goes when no display is known.
inline constexpr double kFallbackPosition = 200;

inline constexpr std::string_view kPetWindowTitle = "Purrlocke Pet";

// `scale` limited to kMinPetScale .. kMaxPetScale (not-a-number: the default).
double clamp_pet_scale(double scale);

struct PetSize {
    double w = 0, h = 0;
    bool operator==(const PetSize&) const = default;
};
// The window for a pet at `scale`: one sheet cell scaled, each side rounded
// to the nearest whole number (halves away from zero).
PetSize pet_window_size(double scale);

// The instance id read as an unsigned 64-bit hexadecimal number (one
// optional leading "+"); 0 when it is empty, a lone sign, holds any other
// character or does not fit.
std::uint64_t instance_number(std::string_view id);

// Where a new pet window goes: its saved place when the window's centre is
// on a display, (200, 200) without displays, else spread along the first
// display's work area by its id, standing on the bottom (or, with gravity,
// a third of the way down so that it falls).
shell::Point choose_pet_position(const state::Instance& instance, PetSize size,
                                 const std::vector<state::DisplayInfo>& displays, bool gravity);

// The window attributes of a pet window.
shell::WindowOptions pet_window_options(const std::string& label, PetSize size, shell::Point position, bool debug);

// A random instance id: the first 8 characters (lower-case hexadecimal
// digits) of a new version-4 UUID.
std::string new_instance_id();
using IdSource = std::function<std::string()>;

// Makes the window for `instance` and registers it in the table (before the
// window is built; removed again when the build fails). Refuses when the
// table is full or already holds the instance's label: a live window is
// never replaced. The window is created hidden and click-through; its page
// shows it through pet_ready.
base::Status create_pet_window(shell::Shell& shell, state::Instance instance);

// Puts a new instance of library pet `key` on the desktop: the id of the new
// instance, or why not. A drawn id whose window label is taken is drawn again.
base::Result<std::string> add_pet_instance(shell::Shell& shell, std::string_view key);
base::Result<std::string> add_pet_instance(shell::Shell& shell, std::string_view key, const IdSource& new_id);

// Summons a pet: un-hides the pets, adds an instance and, on success, tells
// the manager (saving instances.json) and rebuilds the tray menu.
base::Result<std::string> bring_pet_out(shell::Shell& shell, std::string_view key);

// Goes through the saved pets held back because their folder did not load
// (AppState::held_back), against the library as it is now: a pet that reads
// again comes out where it stood, one whose folder is gone is forgotten, the
// rest stay held. Announces the instances when that changed them. Called
// after every rescan of the library.
void settle_held_back_pets(shell::Shell& shell);

// Ends the user's hiding of the pets, once even when several callers race.
void unhide_pets(shell::Shell& shell);

// Removes the instance's window from the table and queues its destruction.
// Hides the card when it belongs to this pet and shows no delivery. Emits
// nothing: the window's destruction does.
void close_pet_window(shell::Shell& shell, std::string_view instance_id);

// The page of pet window `label` is loading again after its web process
// ended: the window hides and the pet counts as not ready, without a
// channel, until the new page has started (pet_init) and shows it
// (pet_ready). The instance and its place stay. False when `label` is no
// pet window of the table.
bool pet_page_restarted(shell::Shell& shell, std::string_view label);

// How long a pet page may take from the start of its load to saying it is
// ready (pet_ready) before it is loaded again; the wait doubles with each
// load in a row that did not get there, up to kPetPageReadyWaitMax. A start
// on a loaded machine takes seconds; a page still not ready after a minute
// has stalled (an answer lost on the way, a step of its start that never
// finished) and would otherwise leave its pet hidden for good.
inline constexpr std::chrono::seconds kPetPageReadyWait{60};
inline constexpr std::chrono::seconds kPetPageReadyWaitMax{480};

// The wait of a page on its `loads`-th load in a row (1 for the first).
std::chrono::seconds pet_page_ready_wait(unsigned loads);

// Loads again, each in its own window, the pet pages that have waited
// longer than their wait at `now` without saying they are ready, and logs
// how far each had got. The instance, its place and its window stay; the
// pet shows once the new page is ready. Returns the labels it reloaded.
std::vector<std::string> reload_stalled_pet_pages(shell::Shell& shell, state::AppState& app,
                                                  std::chrono::steady_clock::time_point now);

// The entry of `label` in the locked table, or null.
state::PetWindow* find_pet_window(state::InstanceTable& table, std::string_view label);

// Where the pet of `window` stands: the top-left of its sprite cell, which
// is what the instance keeps. A window its page has sized carries the
// overlay band above the cell; the cell's height follows the instance's
// scale.
shell::Point pet_cell_origin(const state::PetWindow& window);

// Every pet that is out keeps the place its window is at now, whole pixels
// (halves away from zero), on the bottom lane: its page saves a place only
// a while after the pet comes to rest, and the window moves first.
void keep_pet_places(state::AppState& app);

// The sentences of refusals.
std::string table_full_sentence();
std::string label_taken_sentence(std::string_view label);

}  // namespace windows

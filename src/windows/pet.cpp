/*
 * Creates, places, restores and closes the pet windows, and keeps `app.instances`, the table from
 * window label to pet window, in step with them. A new pet passes through `add_pet_instance`,
 * which draws an id, to `make_pet_window`, which reserves the table entry before it builds the
 * window and withdraws it when the build fails. Table locks are released before the shell is asked
 * to build, reload, hide or close a window. Channels taken from the table go into locals that
 * outlive the lock. A page that restarts or stalls keeps its entry, with its loading state reset.
 */
#include "windows/pet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"
#include "displays/displays.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "library/errors.h"
#include "library/import.h"
#include "library/pet_library.h"
#include "persist/instances_file.h"
#include "persist/run_book.h"
#include "platform/capture_exclusion.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "state/pet_windows.h"
#include "windows/overlay.h"
#include "windows/pet_neighbours.h"

namespace windows {

namespace {

constexpr const char* kLog = "purrlocke_lib::windows";

// Takes a window's entry out of the instances table. Its channel is handed
// back so that the caller releases it after the lock.
shell::ChannelPtr take_entry(state::AppState& app, const std::string& label) {
    auto table = app.instances.lock();
    auto it = table->find(label);
    // Null means either no such entry or an entry whose page has no channel yet. Both callers only
    // drop the result, so they need not tell the two apart.
    if (it == table->end()) return nullptr;
    shell::ChannelPtr channel = std::move(it->second.channel);
    table->erase(it);
    return channel;
}

// Tries for a fresh id before giving up; a clash of two random 32-bit ids
// among at most 100 windows is already unlikely once.
constexpr int kIdDraws = 8;

double nearest(double v) { return std::round(v); }

// The right and bottom edges are exclusive, so a centre on a shared edge belongs to one display
// only: with displays at 0..1440 and 1440..2880, x = 1440 is on the second.
bool centre_on(const state::DisplayInfo& d, double cx, double cy) {
    return d.x <= cx && cx < d.x + d.w && d.y <= cy && cy < d.y + d.h;
}

// Why a window was not made.
enum class Refusal { None, TableFull, LabelTaken, BuildFailed };

// The default value means success. On a refusal `sentence` holds the text that the public
// functions pass on as their error.
struct Made {
    Refusal refusal = Refusal::None;
    std::string sentence;
};

// Only the presence of the variable counts, so a value of 0 turns the debug page on as well.
bool debug_pages() { return std::getenv("PURRLOCKE_DEBUG") != nullptr; }

// A saved pet that is not out yet (still to be restored, or held back) keeps
// its id: a new pet drawing it would leave only one of the two in the next
// save.
bool id_kept_for_saved_pet(state::AppState& app, const std::string& id) {
    auto holds = [&id](const std::vector<state::Instance>& list) {
        return std::any_of(list.begin(), list.end(), [&](const state::Instance& i) { return i.id == id; });
    };
    return app.restoring.with(holds) || app.held_back.with(holds);
}

// Does not ask `id_kept_for_saved_pet`; that is left to `add_pet_instance`, because
// `settle_held_back_pets` comes through here with ids that are still in the held-back list.
Made make_pet_window(shell::Shell& shell, state::Instance instance) {
    state::AppState& app = state::get_app_state(shell);

    // Clamped before the size is worked out, so the stored scale and the window's frame agree;
    // `pet_cell_origin` later derives the cell height from that stored scale.
    instance.scale = clamp_pet_scale(instance.scale);
    instance.lane = settings::Lane::Bottom;  // the only lane on this platform
    const PetSize size = pet_window_size(instance.scale);

    const auto layout = displays::current_displays(shell, app);
    const bool gravity = app.settings.lock()->gravity;
    const shell::Point at = choose_pet_position(instance, size, layout.displays, gravity);

    const std::string label = state::pet_window_label(instance.id);
    const bool hide_from_capture = app.settings.lock()->hide_from_capture;

    {
        // The limit, the label check and the insertion share one lock, so two threads cannot both
        // take the last place or the same label. The entry goes in before the window is built,
        // which keeps the label reserved during the build.
        auto table = app.instances.lock();
        if (table->size() >= state::kMaxPetWindows) return {Refusal::TableFull, table_full_sentence()};
        if (table->count(label)) return {Refusal::LabelTaken, label_taken_sentence(label)};
        state::PetWindow entry;
        entry.instance = instance;
        entry.frame = shell::Rect{at.x, at.y, size.w, size.h};
        // The clock that `reload_stalled_pet_pages` reads starts here, so the time spent building
        // the window counts towards the page's wait.
        entry.page_since = std::chrono::steady_clock::now();
        table->emplace(label, std::move(entry));
    }

    auto built = shell.create_window(pet_window_options(label, size, at, debug_pages()));
    if (!built.ok()) {
        // Withdraws the reservation; otherwise the failed pet would keep its label and count
        // towards the limit.
        shell::ChannelPtr dropped = take_entry(app, label);
        LOG_ERROR(kLog, "could not build the pet window {}: {}", label, built.error().message);
        return {Refusal::BuildFailed, built.error().message};
    }

    // A failure does not undo the window. It is logged only when hiding from capture was asked
    // for, and then once per process rather than for each pet.
    if (auto protect = platform::set_window_content_protected(label, hide_from_capture);
        !protect.ok() && hide_from_capture) {
        static std::once_flag said;
        std::call_once(said, [&] { LOG_INFO(kLog, "{}", protect.error().message); });
    }
    // The label is captured by value because the queued work may run after this function has
    // returned.
    shell.run_on_main([&shell, label] { shell.set_click_through(label, true); });
    (void)displays::move_window(shell, app, label, at.x, at.y);
    state::wake_cursor_watcher(app);
    return {};
}

}  // namespace

// A frame taller than the cell has its extra height above the pet. With a cell 200 high, a frame
// at y 500 and 300 high gives y 600; a frame shorter than the cell gives its own y.
shell::Point pet_cell_origin(const state::PetWindow& window) {
    const double cell_h = pet_window_size(window.instance.scale).h;
    return {window.frame.x, window.frame.y + std::max(0.0, window.frame.h - cell_h)};
}

// Stores the cell's origin rather than the frame's, since `choose_pet_position` reads the saved
// place as the corner of a cell-sized window. Saving the top of a taller frame would bring the pet
// back too high.
void keep_pet_places(state::AppState& app) {
    auto table = app.instances.lock();
    for (auto& [label, window] : *table) {
        const shell::Point at = pet_cell_origin(window);
        window.instance.x = std::round(at.x);
        window.instance.y = std::round(at.y);
        window.instance.lane = settings::Lane::Bottom;
    }
}

double clamp_pet_scale(double scale) {
    // `std::clamp` would return NaN unchanged, and it would spread into the window size.
    // Infinities need no such case, as they clamp to the ends of the range.
    if (std::isnan(scale)) return kDefaultPetScale;
    return std::clamp(scale, kMinPetScale, kMaxPetScale);
}

PetSize pet_window_size(double scale) { return {nearest(kCellWidth * scale), nearest(kCellHeight * scale)}; }

// Reads an id as hexadecimal, with one leading plus sign allowed: "1f" gives 31. Empty, malformed
// and too large ids all give 0, which is harmless here because the number only spreads pets along
// the screen.
std::uint64_t instance_number(std::string_view id) {
    if (!id.empty() && id.front() == '+') id.remove_prefix(1);
    if (id.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : id) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return 0;
        }
        // Checked before the shift, which would otherwise push the top four bits out. Sixteen
        // significant digits fit; a seventeenth gives 0.
        if (n > (UINT64_MAX >> 4)) return 0;
        n = (n << 4) | digit;
    }
    return n;
}

shell::Point choose_pet_position(const state::Instance& instance, PetSize size,
                                 const std::vector<state::DisplayInfo>& displays, bool gravity) {
    // A saved place is kept only when both coordinates are set and the pet's centre is still on
    // some display. A place on a display that is gone falls through to the computed one below.
    if (instance.x && instance.y) {
        const double cx = *instance.x + size.w / 2, cy = *instance.y + size.h / 2;
        for (const auto& d : displays)
            if (centre_on(d, cx, cy)) return {*instance.x, *instance.y};
    }
    if (displays.empty()) return {kFallbackPosition, kFallbackPosition};
    const state::DisplayInfo& d = displays.front();
    // The same id lands at the same x each time. Id "1f4" is 500, so in a work area 1440 wide
    // starting at 0, a pet 240 wide goes to 0.5 * 1200 = 600. The floor of 1 keeps the span
    // positive when the pet is wider than the work area.
    const double n = static_cast<double>(instance_number(instance.id) % 1000);
    const double x = nearest(n / 1000 * std::max(d.ww - size.w, 1.0) + d.wx);
    // With gravity the window starts a third of the way down the work area; without it, its bottom
    // edge meets the work area's bottom. For a height of 900 and a pet 200 high that is 300 or 700
    // below the top.
    const double y = gravity ? nearest(d.wy + d.wh / 3) : nearest(d.wy + d.wh - size.h);
    return {x, y};
}

shell::WindowOptions pet_window_options(const std::string& label, PetSize size, shell::Point position, bool debug) {
    shell::WindowOptions o = overlay_window_options(label, debug ? "pet.html?debug=1" : "pet.html",
                                                    std::string(kPetWindowTitle), size.w, size.h);
    o.x = position.x;
    o.y = position.y;
    // The pet keeps the size its own setting gives it, whatever the text size.
    o.follows_text_size = false;
    return o;
}

// The first eight characters of a UUID are its first group, all hexadecimal, so `instance_number`
// can read them.
std::string new_instance_id() { return library::new_uuid_v4().substr(0, 8); }

std::string table_full_sentence() {
    return fmt::format("You have {} pets out already. Dismiss some to make room.", state::kMaxPetWindows);
}

std::string label_taken_sentence(std::string_view label) {
    return fmt::format("A pet window labelled {} is already open.", label);
}

// Uses the id as given and draws no other when it is taken. The kind of refusal is lost here;
// callers get only its sentence.
base::Status create_pet_window(shell::Shell& shell, state::Instance instance) {
    Made made = make_pet_window(shell, std::move(instance));
    if (made.refusal != Refusal::None) return base::fail(std::move(made.sentence));
    return {};
}

base::Result<std::string> add_pet_instance(shell::Shell& shell, std::string_view key) {
    return add_pet_instance(shell, key, new_instance_id);
}

base::Result<std::string> add_pet_instance(shell::Shell& shell, std::string_view key, const IdSource& new_id) {
    state::AppState& app = state::get_app_state(shell);
    {
        auto lib = app.library.lock();
        // An unknown key fails before an id is drawn or a window built.
        if (!library::find_pet(*lib, key)) return base::unexpected(library::not_found(key));
    }
    state::Instance instance;
    instance.pet_key = std::string(key);
    {
        auto settings = app.settings.lock();
        auto scale = settings->pet_scales.find(key);
        // The saved scale is taken as it is; `make_pet_window` clamps it.
        instance.scale = scale != settings->pet_scales.end() ? scale->second : kDefaultPetScale;
        auto lane = settings->pet_lanes.find(key);
        instance.lane = lane != settings->pet_lanes.end() ? lane->second : settings::Lane::Bottom;
    }

    // Seeded as taken so that the loop runs at least once. Only a taken id leads to another draw;
    // a full table or a failed build ends the loop at once, and after the last draw its sentence
    // becomes the error.
    Made made{Refusal::LabelTaken, {}};
    for (int draw = 0; draw < kIdDraws && made.refusal == Refusal::LabelTaken; ++draw) {
        instance.id = new_id();
        made = id_kept_for_saved_pet(app, instance.id)
                   ? Made{Refusal::LabelTaken, label_taken_sentence(state::pet_window_label(instance.id))}
                   : make_pet_window(shell, instance);
        if (made.refusal == Refusal::LabelTaken) LOG_WARN(kLog, "instance id {} is taken; drawing another", instance.id);
    }
    if (made.refusal != Refusal::None) return base::fail(std::move(made.sentence));

    const std::size_t n = app.instances.lock()->size();
    // The count includes the new pet. The flag is tested second, so it is not used up while the
    // count is still at or below the threshold.
    if (n > kManyPetsThreshold && !app.many_pets_warned.exchange(true)) {
        events::emit_warning(shell, fmt::format("That's {} pets out. Each one uses about 60 MB of memory, so this "
                                                "many can slow your computer down.",
                                                n));
    }
    return instance.id;
}

void settle_held_back_pets(shell::Shell& shell) {
    // One caller at a time, so two rescans never bring the same pet out twice.
    static std::mutex serial;
    std::lock_guard one_at_a_time(serial);
    state::AppState& app = state::get_app_state(shell);
    // Works on a copy, so the list is not locked while windows are being built.
    const std::vector<state::Instance> held = app.held_back.copy();
    if (held.empty()) return;
    // Sorts the held pets three ways: readable ones are brought out, those still held stay as they
    // are, and those in neither list are forgotten.
    state::SavedPets sorted = state::split_saved_pets(*app.library.lock(), held);

    bool changed = false;
    auto forget = [&](const std::string& id) {
        // Erases by id from the live list instead of writing the copy back, which would lose
        // entries added meanwhile.
        app.held_back.with([&](std::vector<state::Instance>& list) {
            std::erase_if(list, [&](const state::Instance& i) { return i.id == id; });
        });
        changed = true;
    };
    auto listed = [](const std::vector<state::Instance>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const state::Instance& i) { return i.id == id; });
    };
    for (const state::Instance& instance : held) {
        if (!listed(sorted.readable, instance.id) && !listed(sorted.held, instance.id)) {
            LOG_INFO(kLog, "forgetting the place of pet {} ({}): its folder is gone", instance.id, instance.pet_key);
            forget(instance.id);
        }
    }
    // A pet leaves the held-back list only once it is in the table, so a
    // save meanwhile still finds it.
    for (state::Instance& instance : sorted.readable) {
        // Copied first, because the instance is moved away in the next step and the id is still
        // needed for the log and for `forget`.
        const std::string id = instance.id;
        if (auto made = create_pet_window(shell, std::move(instance)); !made.ok()) {
            LOG_WARN(kLog, "could not bring back pet {}: {}", id, made.error().message);
            continue;  // still held: the next start tries again
        }
        LOG_INFO(kLog, "pet {} can be read again and is back in its place", id);
        forget(id);
    }
    if (!changed) return;
    persist::emit_instances_changed(shell);
    events::refresh_tray_menu(shell);
}

base::Result<std::string> bring_pet_out(shell::Shell& shell, std::string_view key) {
    // Comes before the pet is added, so hidden pets reappear even when adding then fails.
    unhide_pets(shell);
    auto added = add_pet_instance(shell, key);
    if (added.ok()) {
        persist::emit_instances_changed(shell);
        events::refresh_tray_menu(shell);
    }
    return added;
}

void unhide_pets(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    // The exchange lets one caller through; the others, and calls while nothing is hidden by this
    // flag, end here without saving or broadcasting.
    if (!app.hidden.exchange(false)) return;
    persist::save_run_state(app);
    // Clearing the flag lifts only one reason for hiding. A full-screen window or a call may still
    // apply, so the pages are told what remains, and the windows are shown only when `pets_hidden`
    // no longer holds.
    const bool still_hidden = app.full_screen.load() || app.hidden_for_call.load();
    state::broadcast_pet_message(app, protocol::msg::Hidden{still_hidden});
    if (!app.pets_hidden()) state::set_pet_windows_visible(shell, app, true);
    events::emit_run_state_changed(shell, app);
}

void close_pet_window(shell::Shell& shell, std::string_view instance_id) {
    state::AppState& app = state::get_app_state(shell);
    const std::string label = state::pet_window_label(instance_id);
    shell::ChannelPtr dropped = take_entry(app, label);
    bool hide = false;
    {
        auto card = app.card_state.lock();
        // A delivery stays up when its pet closes; only a hover card goes with it. The answer is
        // kept in a local so that the card state is unlocked before `hide_card` locks it itself.
        hide = card->owner == label && !card->delivery.has_value();
    }
    if (hide) hide_card(shell, app);
    if (shell.has_window(label)) shell.run_on_main([&shell, label] { shell.close_window(label); });
}

bool pet_page_restarted(shell::Shell& shell, std::string_view label) {
    state::AppState& app = state::get_app_state(shell);
    shell::ChannelPtr dropped;
    {
        auto table = app.instances.lock();
        state::PetWindow* window = find_pet_window(*table, label);
        if (!window) return false;
        dropped = std::move(window->channel);
        window->ready = false;
        window->near = false;
        window->page_since = std::chrono::steady_clock::now();
        // Back to the first load, so the restarted page gets the shortest wait again.
        window->page_loads = 1;
    }
    LOG_INFO(kLog, "the page of {} starts again", label);
    shell.hide_window(std::string(label));
    return true;
}

std::chrono::seconds pet_page_ready_wait(unsigned loads) {
    // Doubles with each load up to the cap: a first wait of 20 s and a cap of 60 s would give 20,
    // 40, then 60, the final `min` cutting 80 down. Stopping at the cap also keeps a large load
    // count from overflowing.
    std::chrono::seconds wait = kPetPageReadyWait;
    for (unsigned n = 1; n < loads && wait < kPetPageReadyWaitMax; ++n) wait *= 2;
    return std::min(wait, kPetPageReadyWaitMax);
}

std::vector<std::string> reload_stalled_pet_pages(shell::Shell& shell, state::AppState& app,
                                                  std::chrono::steady_clock::time_point now) {
    struct Stalled {
        std::string label;
        std::chrono::seconds waited;
        bool started;
    };
    std::vector<Stalled> stalled;
    std::vector<shell::ChannelPtr> dropped;  // released after the lock
    {
        auto table = app.instances.lock();
        for (auto& [label, window] : *table) {
            if (window.ready) continue;
            const std::chrono::seconds wait = pet_page_ready_wait(window.page_loads);
            if (now - window.page_since < wait) continue;
            // The channel comes with pet_init: without one the page never
            // got as far as its own script.
            stalled.push_back({label, wait, window.channel != nullptr});
            // The new page hands over a channel of its own.
            dropped.push_back(std::move(window.channel));
            window.near = false;
            // The clock and the load count move on under the same lock that found the stall, so
            // another call right after does not reload the page again, and the next wait is longer
            // until it reaches the cap.
            window.page_since = now;
            ++window.page_loads;
        }
    }
    std::vector<std::string> labels;
    for (const Stalled& page : stalled) {
        LOG_WARN(kLog, "the page of {} has not said it is ready {} s after it began to load ({}); loading it again",
                 page.label, page.waited.count(),
                 page.started ? "it started but did not finish loading its pet" : "it never started");
        shell.reload_window(page.label);
        labels.push_back(page.label);
    }
    return labels;
}

// The pointer leads into the table itself, so it may be used only while the caller holds the
// table's lock and the entry is not erased.
state::PetWindow* find_pet_window(state::InstanceTable& table, std::string_view label) {
    auto it = table.find(std::string(label));
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace windows

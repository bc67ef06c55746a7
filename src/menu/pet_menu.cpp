/*
 * Builds a pet's context menu and carries out what is chosen from it. Each entry's id holds the
 * instance id and a command word, and comes back through the dispatcher to run_pet_menu_command,
 * which looks the window up afresh because the pet may have gone while the menu was up. The words
 * written into the ids must match those tested there. Instance changes are made under the
 * instances lock and saved after it is released; flipping a pet's direction is queued as a
 * blocking job.
 */
#include "menu/pet_menu.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/log.h"
#include "care/feed.h"
#include "commands/dispatcher.h"
#include "commands/manager/pet_edits.h"
#include "commands/manager/roster.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "menu/actions.h"
#include "library/errors.h"
#include "library/pet_library.h"
#include "persist/instances_file.h"
#include "protocol/pet_message.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "windows/card.h"
#include "windows/pet.h"

namespace menu {
namespace {

constexpr const char* kLog = "purrlocke_lib::menu";
using shell::MenuItem;

MenuItem item(MenuItem::Kind kind, std::string id, std::string text, bool checked = false) {
    MenuItem m;
    m.kind = kind;
    m.id = std::move(id);
    m.text = std::move(text);
    m.checked = checked;
    return m;
}

MenuItem separator() { return item(MenuItem::Kind::Separator, {}, {}); }

MenuItem submenu(std::string text, std::vector<MenuItem> children) {
    MenuItem m = item(MenuItem::Kind::Submenu, {}, std::move(text));
    m.children = std::move(children);
    return m;
}

// Copies the pet key of the window `label`; none when it has gone.
std::optional<std::string> pet_key_of(state::AppState& app, const std::string& label) {
    // The window pointer is good only while the table is locked, so the key is copied out before
    // the lock goes.
    auto table = app.instances.lock();
    state::PetWindow* window = windows::find_pet_window(*table, label);
    if (!window) return std::nullopt;
    return window->instance.pet_key;
}

void feed_from_menu(shell::Shell& shell, std::string_view id, const std::string& label, std::uint8_t food) {
    std::optional<std::string> key = pet_key_of(state::get_app_state(shell), label);
    // The pet may have been sent home since the menu opened; the choice is then dropped.
    if (!key) return;
    care::care_feed_or_play(shell, std::string(id), *key, food);
}

}  // namespace

std::vector<MenuItem> pet_menu_items(const state::Instance& instance, bool care_on, bool animation_pet) {
    // Instance "7" with "wave" gives "pet:7:wave". parse_action splits at the first colon after
    // the prefix, so an instance id must not contain one.
    const auto command = [&](std::string_view name) { return fmt::format("pet:{}:{}", instance.id, name); };
    std::vector<MenuItem> menu;
    if (care_on) {
        std::vector<MenuItem> foods;
        // run_pet_menu_command searches the same table, so a new food needs only a new row there.
        for (const FeedItem& feed : kFeedItems)
            foods.push_back(item(MenuItem::Kind::Action, command(std::string("feed-") + feed.word), feed.label));
        menu.push_back(submenu("Feed", std::move(foods)));
        menu.push_back(item(MenuItem::Kind::Action, command("play"), "Play"));
        menu.push_back(separator());
    }
    menu.push_back(item(MenuItem::Kind::Action, command("wave"), "Wave"));
    menu.push_back(item(MenuItem::Kind::Action, command("jump"), "Jump"));
    if (!animation_pet) menu.push_back(item(MenuItem::Kind::Action, command("sleep"), "Take a nap"));
    menu.push_back(item(MenuItem::Kind::Check, command("stay"), "Stay here", instance.stay));
    std::vector<MenuItem> sizes;
    for (const SizePreset& size : kSizePresets) {
        // Compared with a tolerance, because scales are fractions: against a preset of 1.0, a
        // scale of 1.005 is ticked and 1.02 is not. A scale between presets leaves every size
        // unticked.
        sizes.push_back(item(MenuItem::Kind::Check, command(std::string("size-") + size.word), size.label,
                             std::fabs(instance.scale - size.scale) < 0.01));
    }
    menu.push_back(submenu("Size", std::move(sizes)));
    menu.push_back(item(MenuItem::Kind::Action, command("flip-run"), "Running Backwards? Flip Direction"));
    menu.push_back(separator());
    menu.push_back(item(MenuItem::Kind::Action, command("home"), "Send home"));
    // The one entry about the program and not the pet, so its id has the "app:" prefix and no
    // instance id.
    menu.push_back(item(MenuItem::Kind::Action, "app:open", "Open Purrlocke\u2026"));
    return menu;
}

base::Status show_pet_menu(shell::Shell& shell, const std::string& label) {
    state::AppState& app = state::get_app_state(shell);
    std::optional<state::Instance> instance;
    {
        auto table = app.instances.lock();
        // Copies the whole instance, so the menu is built and shown without holding the lock.
        if (state::PetWindow* window = windows::find_pet_window(*table, label)) instance = window->instance;
    }
    if (!instance) return base::fail(label);
    const bool care_on = app.settings.with([](const settings::Settings& s) { return s.care; });
    const bool animation = app.library.with([&](const library::PetLibrary& library) {
        const library::LibraryPet* pet = library::find_pet(library, instance->pet_key);
        // A pet that is no longer in the library counts as not animated, so its menu still offers
        // the nap.
        return pet != nullptr && !pet->view.layout.is_codex();
    });
    // No hover card covers the menu while it is up; the choice reaches the
    // menu event handler, and so the dispatcher.
    windows::hold_hover_card_for_menu(shell, label);
    // The hold taken just above has to be given back. The function passed along does that for a
    // menu that was shown, with its own copy of the label since it may run after this call
    // returns; a popup that fails gives the hold back below.
    auto shown = shell.popup_context_menu(label, pet_menu_items(*instance, care_on, animation),
                                          [&shell, label] { windows::end_hover_card_hold(shell, label); });
    if (!shown.ok()) windows::end_hover_card_hold(shell, label);
    return shown;
}

void run_pet_menu_command(shell::Shell& shell, std::string_view id, std::string_view command) {
    state::AppState& app = state::get_app_state(shell);
    const std::string label = state::pet_window_label(id);
    // These three only play something in the window and change no stored state, so nothing is
    // saved.
    if (command == "wave" || command == "jump" || command == "sleep") {
        const protocol::PetCommand which = command == "wave"   ? protocol::PetCommand::Wave
                                           : command == "jump" ? protocol::PetCommand::Jump
                                                               : protocol::PetCommand::Sleep;
        state::send_to_pet_window(app, label, protocol::msg::Command{which});
        return;
    }
    if (command == "stay") {
        std::optional<bool> stay;
        {
            auto table = app.instances.lock();
            state::PetWindow* window = windows::find_pet_window(*table, label);
            if (!window) return;
            window->instance.stay = !window->instance.stay;
            stay = window->instance.stay;
            // Sent while the table is still locked, so the window hears of this value before
            // another toggle can change it.
            state::send_to_window(*window, protocol::msg::Stay{*stay});
        }
        LOG_INFO(kLog, "{} stay = {}", label, *stay);
        // Called outside the block above, with the instances lock already released.
        persist::emit_instances_changed(shell, app);
        return;
    }
    if (command == "home") {
        bool closed = false;
        // Looks for the id among the pets that are out. If it has already gone, nothing is closed,
        // and the save and the tray rebuild are skipped too.
        for (const state::Instance& instance : state::snapshot_instances(app)) {
            if (instance.id != id) continue;
            windows::close_pet_window(shell, instance.id);
            closed = true;
        }
        if (closed) {
            persist::emit_instances_changed(shell, app);
            events::refresh_tray_menu(shell);
        }
        return;
    }
    // Play takes the same path as feeding, with kPlay in place of a food.
    if (command == "play") return feed_from_menu(shell, id, label, kPlay);
    if (command.starts_with("feed-")) {
        // The 5 is the length of "feed-". A word that is not in the table does nothing.
        const std::string_view word = command.substr(5);
        for (const FeedItem& feed : kFeedItems) {
            if (word == feed.word) return feed_from_menu(shell, id, label, feed.food);
        }
        return;
    }
    if (command.starts_with("size-")) {
        const std::string_view word = command.substr(5);
        const SizePreset* preset = nullptr;
        for (const SizePreset& size : kSizePresets) {
            if (word == size.word) preset = &size;
        }
        // An unknown size leaves before the lock is taken, so nothing is changed or saved.
        if (!preset) return;
        {
            auto table = app.instances.lock();
            if (state::PetWindow* window = windows::find_pet_window(*table, label)) {
                // Stores the preset's exact scale, which is what ticks this size when the menu is
                // next built.
                window->instance.scale = preset->scale;
                state::send_to_window(*window, protocol::msg::SetScale{preset->scale});
            }
        }
        persist::emit_instances_changed(shell, app);
        return;
    }
    if (command == "flip-run") {
        // From here on the pet's key counts and not the window, so the flip applies to the pet
        // itself and goes on even if this window closes.
        if (std::optional<std::string> key = pet_key_of(app, label)) spawn_flip_run(shell, std::move(*key));
        return;
    }
}

void spawn_flip_run(shell::Shell& shell, std::string key) {
    commands::Runtime* runtime = shell.try_state<commands::Runtime>();
    // The null check comes first, so a missing runtime is never asked to queue. The job has its
    // own copy of the key because it can run after this call has returned, and `key` itself is
    // still needed for the log line.
    const bool queued = runtime != nullptr && runtime->blocking.submit([&shell, key] { menu_pet_action(shell, key); });
    if (!queued) LOG_ERROR(kLog, "could not flip {}: the program is closing", key);
}

void menu_pet_action(shell::Shell& shell, const std::string& key) {
    state::AppState& app = state::get_app_state(shell);
    // Three answers in one: none when the pet is not in the library, true for an animation pet,
    // false for one with the Codex layout.
    std::optional<bool> animation = app.library.with([&](const library::PetLibrary& library) -> std::optional<bool> {
        const library::LibraryPet* pet = library::find_pet(library, key);
        if (!pet) return std::nullopt;
        return !pet->view.layout.is_codex();
    });
    if (!animation) {
        LOG_ERROR(kLog, "could not flip {}: {}", key, library::not_found(key).message);
        return;
    }
    if (*animation) {
        // The frames' facing is part of the pet's own record: turn it round.
        auto view = app.library.with([&](library::PetLibrary& library) -> base::Result<library::PetView> {
            // Found again, because the access that answered the first question has ended and the
            // pet may have been removed since. Its pointer was not kept for the same reason.
            const library::LibraryPet* pet = library::find_pet(library, key);
            if (!pet) return base::unexpected(library::not_found(key));
            // A layout without animation data counts as facing right, so its first flip asks for
            // left.
            const library::Facing now =
                pet->view.layout.animation ? pet->view.layout.animation->faces : library::Facing::Right;
            const library::Facing other = now == library::Facing::Right ? library::Facing::Left : library::Facing::Right;
            return commands::manager::write_pet_facing(library, key, other);
        });
        if (!view.ok()) {
            LOG_ERROR(kLog, "could not flip {}: {}", key, view.error().message);
            return;
        }
        // The updated view is sent out only after the write succeeded and the access to the
        // library has ended.
        commands::manager::push_pet_update(shell, app, *view);
        return;
    }
    // A Codex pet's direction is kept in the settings, as its key's presence in `run_flipped`. The
    // result is the opposite of the present state: a key not yet listed gives true, a listed one
    // false.
    const bool flipped = app.settings.with([&](const settings::Settings& s) {
        return std::find(s.run_flipped.begin(), s.run_flipped.end(), key) == s.run_flipped.end();
    });
    commands::manager::toggle_listed_pet(shell, app, key, flipped);
}

}  // namespace menu

// The one place that turns a menu item's action id into its effect: the
// tray menu, the pet menu, the manager's app_action and the Hide hotkey all
// come here.
//
// An id is "summon:" + pet key, "buddy:" + word, "dnd:" + word,
// "pet:" + instance id + ":" + command, or "app:" + word, compared as exact
// bytes. An id that names nothing does nothing, without a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace menu {

struct Action {
    enum class Kind {
        Summon,        // text = pet key (may be empty)
        BuddyShow,
        BuddyGlass,
        BuddyBottle,
        BuddyFocusStart,
        BuddyFocusPause,
        BuddyFocusResume,
        BuddyFocusStop,
        BuddyTimer,    // secs
        DndHour,
        DndTomorrow,
        DndOff,
        Pet,           // text = instance id, command
        Open,
        Today,
        System,
        NewNote,
        Capture,
        Pause,
        Hide,
        Login,
        DismissAll,
        GetPets,
        Update,
        Quit,
    };
    Kind kind;
    std::string text;
    std::string command;
    std::uint32_t secs = 0;
    bool operator==(const Action&) const = default;
};

// What an id asks for; none for an id that names nothing.
std::optional<Action> parse_action(std::string_view id);

// A timer's seconds: an optional "+", then one or more digits and nothing
// else, within 32 bits.
std::optional<std::uint32_t> parse_timer_secs(std::string_view text);

// Runs the action of `id` on the calling thread (a summon and the update's
// installation start a thread of their own).
void dispatch_app_action(shell::Shell& shell, std::string_view id);

// Sends every pet home: closes their windows in id order, then saves the
// list and rebuilds the tray menu once. Nothing when no pet is out.
void dismiss_all_pets(shell::Shell& shell);

// Brings a pet out from a menu; a failure is logged.
void summon_from_menu(shell::Shell& shell, const std::string& key);

}  // namespace menu

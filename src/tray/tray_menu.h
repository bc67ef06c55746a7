// The tray menu as data: what it shows is read from the state first, then
// the whole menu is made from that reading, so every row can be checked
// without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/pet_library.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace tray {

// The buddy's part of the menu.
struct BuddyTraySummary {
    enum class Focus { None, Focus, Break };
    enum class Dnd { Off, UntilTomorrow, UntilTime };
    std::uint32_t waiting = 0;   // deliveries waiting to be shown
    std::uint64_t water_ml = 0;  // drunk today
    Focus focus = Focus::None;
    bool focus_paused = false;
    Dnd dnd = Dnd::Off;
};

// Do Not Disturb as the menu shows it: off unless `dnd_until` is after now;
// until tomorrow when it is the next buddy-day start after now.
BuddyTraySummary::Dnd dnd_mode(std::uint64_t dnd_until, std::uint64_t now);

// The buddy's summary for the menu. The water log, the focus rounds and the
// deliveries are the buddy's to count; until it does, only the waiting
// deliveries the state lists and Do Not Disturb are read.
BuddyTraySummary buddy_tray_summary(state::AppState& app, std::uint64_t now);

struct TrayMenuInput {
    settings::Settings settings;
    BuddyTraySummary buddy;
    std::vector<library::PetView> pets;  // library order
    std::size_t pets_out = 0;
    bool paused = false;
    bool hidden = false;  // the user's own hiding
    bool hide_hotkey_error = false;
    bool capture_hotkey_error = false;
    std::optional<std::string> update_version;  // a downloaded update waiting
    std::optional<std::string> system_line;     // the system item's text; none: no system item
    std::string gallery_name;
    std::string decimal = ".";
    bool metric = true;
};

// The "Start a timer" rows.
struct TimerPreset {
    std::uint32_t secs;
    const char* label;
};
inline constexpr TimerPreset kTimerPresets[] = {
    {60, "1 minute"}, {180, "3 minutes"}, {300, "5 minutes"}, {600, "10 minutes"}, {900, "15 minutes"}, {1800, "30 minutes"},
};

inline constexpr const char* kHideAccelerator = "Control+Alt+Shift+P";
inline constexpr const char* kCaptureAccelerator = "Control+Alt+Shift+N";

std::vector<shell::MenuItem> summon_menu(const settings::Settings& settings, const std::vector<library::PetView>& pets);
std::vector<shell::MenuItem> tray_menu_items(const TrayMenuInput& input);

}  // namespace tray

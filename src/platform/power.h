// The computer's power status: mains or battery from the kernel's power
// supply tree, and the desktop's battery-saver (power-saver) profile.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace platform {

struct PowerStatus {
    // True on battery, false on mains; absent when it can't be told (no
    // supply entries at all, or the tree can't be read).
    std::optional<bool> on_battery;
    bool battery_saver = false;
    std::optional<int> battery_percent;  // 0..100, of the first system battery
    bool charging = false;
    std::optional<int> minutes_left;  // while discharging, when the battery says
};

// Where the status comes from; tests point the root at a fixture tree and
// replace the saver query.
struct PowerProbe {
    std::filesystem::path supply_root = "/sys/class/power_supply";
    std::function<bool()> battery_saver;  // empty: ask GIO's power-profile monitor
};

// On battery when some system battery is discharging and no mains (or USB)
// supply is online. Batteries of attached devices (mice, headsets) are
// ignored. Never fails: what can't be read counts as unknown.
PowerStatus read_power_status(const PowerProbe& probe = {});

// The desktop's power-saver profile through GIO; false when no monitor is
// available.
bool gio_power_saver_enabled();

}  // namespace platform

/*
 * Works out the power status from a directory of supplies, each a folder of small text attributes.
 * read_power_status gathers and sorts the entries, then goes over them once, noting batteries and
 * external supplies. Mains or battery is decided only after that pass, because one online supply
 * outweighs a discharging battery wherever it sorts.
 */
#include "platform/power.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The first line of a small attribute file, trimmed; empty when unreadable.
std::string read_attr(const fs::path& dir, const char* name) {
    std::ifstream in(dir / name);
    if (!in) return {};
    std::string line;
    std::getline(in, line);
    if (line.size() > 256) line.resize(256);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// The whole text must be a number: "87" gives 87, but "87%" stops after two of three characters
// and gives none. Text without digits or out of range makes stoll throw, which also ends as none.
std::optional<long long> read_number(const fs::path& dir, const char* name) {
    std::string text = read_attr(dir, name);
    if (text.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        long long value = std::stoll(text, &used);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct Battery {
    std::string status;
    std::optional<int> percent;
    std::optional<int> minutes_left;
};

Battery read_battery(const fs::path& dir) {
    Battery b;
    b.status = read_attr(dir, "status");
    // A negative capacity counts as unknown, and one above 100 is capped, so 104 becomes 100.
    if (auto cap = read_number(dir, "capacity"); cap && *cap >= 0) b.percent = static_cast<int>(std::min(*cap, 100LL));
    if (b.status == "Discharging") {
        // Energy in µWh over power in µW, or charge in µAh over current in µA.
        auto now = read_number(dir, "energy_now");
        auto rate = read_number(dir, "power_now");
        // Both values are replaced together, since energy over current would not give hours.
        if (!now || !rate) {
            now = read_number(dir, "charge_now");
            rate = read_number(dir, "current_now");
        }
        if (now && rate && *now >= 0 && *rate > 0) {
            // Multiplying first keeps the part hours: 30000000 over 20000000 gives 90 minutes,
            // where dividing first would give 60. Estimates above 6000 minutes are dropped.
            long long minutes = *now * 60 / *rate;
            if (minutes <= 100 * 60) b.minutes_left = static_cast<int>(minutes);
        }
    }
    return b;
}

}  // namespace

PowerStatus read_power_status(const PowerProbe& probe) {
    PowerStatus status;
    // Set before the directory is read, so the early return below still carries it.
    status.battery_saver = probe.battery_saver ? probe.battery_saver() : gio_power_saver_enabled();

    bool any_battery = false;
    bool any_external = false;
    bool discharging = false;
    bool external_online = false;
    std::optional<Battery> first;

    std::error_code ec;
    fs::directory_iterator it(probe.supply_root, ec);
    if (ec) return status;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
        if (entries.size() >= 64) break;  // bounded: real machines have a handful
    }
    // Directory order is unspecified; sorting makes the first battery the same one on each call,
    // BAT0 before BAT1.
    std::sort(entries.begin(), entries.end());

    for (const fs::path& dir : entries) {
        std::string type = read_attr(dir, "type");
        if (type == "Battery") {
            // Skipped before any_battery is set, so a mouse's battery alone leaves on_battery
            // absent.
            if (read_attr(dir, "scope") == "Device") continue;  // a peripheral's battery
            any_battery = true;
            Battery b = read_battery(dir);
            if (b.status == "Discharging") discharging = true;
            if (!first) first = b;
        } else if (!type.empty()) {
            // Mains, USB, USB_C, Wireless...: a supply feeding the computer.
            any_external = true;
            if (read_number(dir, "online").value_or(0) > 0) external_online = true;
        }
    }

    if (any_battery || any_external) status.on_battery = discharging && !external_online;
    if (first) {
        status.battery_percent = first->percent;
        status.charging = first->status == "Charging";
        // Stays empty if the first battery isn't the one discharging, even when another is.
        if (status.on_battery.value_or(false)) status.minutes_left = first->minutes_left;
    }
    return status;
}

bool gio_power_saver_enabled() {
    // One monitor for the process; it follows the profile by itself.
    static GPowerProfileMonitor* monitor = g_power_profile_monitor_dup_default();
    if (!monitor) return false;
    return g_power_profile_monitor_get_power_saver_enabled(monitor) != FALSE;
}

}  // namespace platform

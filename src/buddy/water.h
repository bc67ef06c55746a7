// Water amounts as the menus and cards show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace buddy {

// Where a minute of the day lies in the window [from, to) (which may wrap
// past midnight).
struct WaterWindow {
    std::uint32_t length = 0;  // minutes
    bool inside = false;
    std::uint32_t since = 0;   // minutes since the window's start, when inside
    bool operator==(const WaterWindow&) const = default;
};
WaterWindow water_window_position(std::uint32_t from, std::uint32_t to, std::uint32_t minute);

// Minutes between water reminders: the fixed interval, 120 outside the
// window, else the time left spread over the glasses still needed (15..120).
std::uint16_t water_interval_minutes(const settings::WaterConfig& water, std::uint32_t drunk_ml, std::uint64_t base,
                                     std::uint64_t now, std::uint32_t minute);

// When the next water delivery is due; none when reminders are off, the goal
// is reached or the minute is outside the window.
std::optional<std::uint64_t> water_due_at(const settings::WaterConfig& water, std::uint32_t drunk_ml,
                                          std::uint64_t base, std::uint64_t snooze, std::uint64_t now,
                                          std::uint32_t minute);

// The amount as a number in the resolved unit: "1.5", "8.5", "2".
std::string water_amount_number(std::uint64_t ml, std::uint32_t glass_ml, settings::WaterUnit unit,
                                std::string_view separator, bool metric);

// A drink button: "A glass" for a glass in glasses, else "Glass (250 ml)".
std::string water_button_label(std::string_view name, std::uint32_t ml, std::uint32_t glass_ml,
                               settings::WaterUnit unit, std::string_view separator, bool metric);

// The value with `decimals` decimals, trailing zeros (and a bare point)
// removed, the point written as `separator`: 1.50 -> "1.5", 2.00 -> "2".
std::string format_trimmed_number(double value, int decimals, std::string_view separator);

// `unit` with System resolved by the locale: liters when metric, else ounces.
settings::WaterUnit resolve_water_unit(settings::WaterUnit unit, bool metric);

// "250 ml", "1.5 L", "8.5 oz", "1 glass", "1.5 glasses".
std::string format_water_amount(std::uint64_t ml, std::uint32_t glass_ml, settings::WaterUnit unit,
                                std::string_view separator, bool metric);

// "0.75 of 2 L", "3 of 8 glasses", "25 of 68 oz".
std::string format_water_progress(std::uint64_t drunk_ml, const settings::WaterConfig& water,
                                  std::string_view separator, bool metric);

}  // namespace buddy

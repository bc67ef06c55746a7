// Water amounts as the menus and cards show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace buddy {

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

#include "buddy/water.h"

#include <cmath>
#include <cstdio>

namespace buddy {

using settings::WaterUnit;

std::string format_trimmed_number(double value, int decimals, std::string_view separator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        while (!text.empty() && text.back() == '.') text.pop_back();
    }
    std::string out;
    for (char c : text) {
        if (c == '.') {
            out += separator;
        } else {
            out += c;
        }
    }
    return out;
}

WaterUnit resolve_water_unit(WaterUnit unit, bool metric) {
    if (unit != WaterUnit::System) return unit;
    return metric ? WaterUnit::Liters : WaterUnit::Ounces;
}

namespace {

double glass_size(std::uint32_t glass_ml) { return glass_ml == 0 ? 1.0 : double(glass_ml); }

std::string amount_number(std::uint64_t ml, std::uint32_t glass_ml, WaterUnit resolved, std::string_view separator) {
    switch (resolved) {
        case WaterUnit::Glasses: return format_trimmed_number(double(ml) / glass_size(glass_ml), 1, separator);
        case WaterUnit::Ounces: {
            const double oz = double(ml) / 29.5735;
            return format_trimmed_number(oz, oz < 10 ? 1 : 0, separator);
        }
        default: return format_trimmed_number(double(ml) / 1000.0, 2, separator);
    }
}

std::string glasses_word(double amount, std::uint32_t glass_ml) {
    return std::fabs(amount / glass_size(glass_ml) - 1.0) < 0.05 ? "glass" : "glasses";
}

std::string unit_word(WaterUnit resolved, double ml_for_glasses, std::uint32_t glass_ml) {
    switch (resolved) {
        case WaterUnit::Glasses: return glasses_word(ml_for_glasses, glass_ml);
        case WaterUnit::Ounces: return "oz";
        default: return "L";
    }
}

}  // namespace

std::string format_water_amount(std::uint64_t ml, std::uint32_t glass_ml, WaterUnit unit, std::string_view separator,
                                bool metric) {
    const WaterUnit resolved = resolve_water_unit(unit, metric);
    if (resolved == WaterUnit::Liters && ml <= 999) return std::to_string(ml) + " ml";
    return amount_number(ml, glass_ml, resolved, separator) + " " + unit_word(resolved, double(ml), glass_ml);
}

std::string format_water_progress(std::uint64_t drunk_ml, const settings::WaterConfig& water,
                                  std::string_view separator, bool metric) {
    const WaterUnit resolved = resolve_water_unit(water.unit, metric);
    return amount_number(drunk_ml, water.glass_ml, resolved, separator) + " of " +
           amount_number(water.goal_ml, water.glass_ml, resolved, separator) + " " +
           unit_word(resolved, double(water.goal_ml), water.glass_ml);
}

}  // namespace buddy

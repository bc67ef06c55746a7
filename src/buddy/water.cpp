/*
 * Works out when the next drink is due and writes water amounts as text. For timing, the minute of
 * the day is placed in the drinking window, the remaining need is spread over the time to the
 * window's end, and the resulting interval is added to the pacing start. For text, the System unit
 * is first resolved to liters or ounces, then the number is rounded, trimmed and given the
 * locale's separator. The functions keep no state: the caller passes in the clock, the amount
 * drunk and the locale.
 */
#include "buddy/water.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace buddy {

using settings::WaterUnit;

std::string format_trimmed_number(double value, int decimals, std::string_view separator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Zeros are trimmed only when there is a decimal point; otherwise a whole number such as 10
    // would turn into 1.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        while (!text.empty() && text.back() == '.') text.pop_back();
    }
    std::string out;
    for (char c : text) {
        // The separator is put in after trimming, as the trimming looks for a point. It may be
        // longer than one character.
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

// A glass size of 0 counts as 1 ml, which avoids a division by zero.
double glass_size(std::uint32_t glass_ml) { return glass_ml == 0 ? 1.0 : double(glass_ml); }

std::string amount_number(std::uint64_t ml, std::uint32_t glass_ml, WaterUnit resolved, std::string_view separator) {
    switch (resolved) {
        case WaterUnit::Glasses: return format_trimmed_number(double(ml) / glass_size(glass_ml), 1, separator);
        case WaterUnit::Ounces: {
            const double oz = double(ml) / 29.5735;
            // Small amounts keep one decimal and larger ones none: 250 ml is about 8.45 oz and
            // shows as 8.5, while 750 ml is about 25.36 and shows as 25.
            return format_trimmed_number(oz, oz < 10 ? 1 : 0, separator);
        }
        default: return format_trimmed_number(double(ml) / 1000.0, 2, separator);
    }
}

std::string glasses_word(double amount, std::uint32_t glass_ml) {
    // The tolerance follows the one-decimal rounding, so the singular goes with a displayed 1:
    // with 250 ml glasses, 260 ml is 1.04 and reads "1 glass", but 270 ml is 1.08 and reads "1.1
    // glasses".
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

std::string water_amount_number(std::uint64_t ml, std::uint32_t glass_ml, WaterUnit unit, std::string_view separator,
                                bool metric) {
    return amount_number(ml, glass_ml, resolve_water_unit(unit, metric), separator);
}

std::string water_button_label(std::string_view name, std::uint32_t ml, std::uint32_t glass_ml, WaterUnit unit,
                               std::string_view separator, bool metric) {
    // The short label drops the given name. It needs the unit set to Glasses outright, as System
    // resolves to liters or ounces.
    if (unit == WaterUnit::Glasses && ml == glass_ml) return "A glass";
    return std::string(name) + " (" + format_water_amount(ml, glass_ml, unit, separator, metric) + ")";
}

WaterWindow water_window_position(std::uint32_t from, std::uint32_t to, std::uint32_t minute) {
    WaterWindow w;
    // Adding a day before subtracting keeps the unsigned value from wrapping. For a window from
    // 1320 to 120 the length is 240, and minute 60 lies 180 minutes in.
    w.length = (to + 1440 - from % 1440) % 1440;
    // A window that wraps past midnight holds the minutes after its start or before its end. The
    // end is exclusive, so an equal start and end below a full day contain no minute.
    w.inside = from <= to ? (from <= minute && minute < to) : (minute >= from || minute < to);
    if (w.inside) w.since = (minute + 1440 - from % 1440) % 1440;
    return w;
}

namespace {

// The window's start today, or `base` when that came later.
std::uint64_t pacing_start(const WaterWindow& w, std::uint64_t base, std::uint64_t now) {
    const std::uint64_t back = std::uint64_t(w.since) * 60;
    // A clock value smaller than the time since the start gives 0 instead of wrapping.
    const std::uint64_t window_start = now > back ? now - back : 0;
    return std::max(window_start, base);
}

}  // namespace

std::uint16_t water_interval_minutes(const settings::WaterConfig& water, std::uint32_t drunk_ml, std::uint64_t base,
                                     std::uint64_t now, std::uint32_t minute) {
    if (water.every_min != 0) return water.every_min;
    const WaterWindow w = water_window_position(water.from, water.to, minute);
    if (!w.inside) return 120;
    const std::uint64_t end = now + std::uint64_t(w.length - w.since) * 60;
    const std::uint64_t start = pacing_start(w, base, now);
    // The time is measured from the pacing start, not from now, so the interval does not shrink
    // merely because the user waits.
    const std::uint64_t minutes_left = (end > start ? end - start : 0) / 60;
    const std::uint64_t needed = water.goal_ml > drunk_ml ? water.goal_ml - drunk_ml : 0;
    const std::uint64_t glass = water.glass_ml == 0 ? 1 : water.glass_ml;
    // Part of a glass counts as a whole one, and at least one is assumed so the division below is
    // valid. With 420 minutes and 250 ml glasses, 1500 ml needs 6 glasses and gives 70 minutes;
    // 1600 ml needs 7 and gives 60.
    const std::uint64_t glasses = std::max<std::uint64_t>(1, (needed + glass - 1) / glass);
    // The bounds also make the result fit the 16-bit return type.
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(minutes_left / glasses, 15, 120));
}

std::optional<std::uint64_t> water_due_at(const settings::WaterConfig& water, std::uint32_t drunk_ml,
                                          std::uint64_t base, std::uint64_t snooze, std::uint64_t now,
                                          std::uint32_t minute) {
    if (!water.enabled || drunk_ml >= water.goal_ml) return std::nullopt;
    const WaterWindow w = water_window_position(water.from, water.to, minute);
    if (!w.inside) return std::nullopt;
    const std::uint64_t due =
        pacing_start(w, base, now) + std::uint64_t(water_interval_minutes(water, drunk_ml, base, now, minute)) * 60;
    // A snooze can only delay the reminder. The result may lie in the past, which means it is
    // already due.
    return std::max(due, snooze);
}

std::string format_water_amount(std::uint64_t ml, std::uint32_t glass_ml, WaterUnit unit, std::string_view separator,
                                bool metric) {
    const WaterUnit resolved = resolve_water_unit(unit, metric);
    // Below a liter the amount is written in whole milliliters: 999 gives "999 ml" and 1000 gives
    // "1 L".
    if (resolved == WaterUnit::Liters && ml <= 999) return std::to_string(ml) + " ml";
    return amount_number(ml, glass_ml, resolved, separator) + " " + unit_word(resolved, double(ml), glass_ml);
}

std::string format_water_progress(std::uint64_t drunk_ml, const settings::WaterConfig& water,
                                  std::string_view separator, bool metric) {
    const WaterUnit resolved = resolve_water_unit(water.unit, metric);
    // Both numbers use the same unit, and the word follows the goal rather than the amount drunk,
    // so one glass of eight reads "1 of 8 glasses".
    return amount_number(drunk_ml, water.glass_ml, resolved, separator) + " of " +
           amount_number(water.goal_ml, water.glass_ml, resolved, separator) + " " +
           unit_word(resolved, double(water.goal_ml), water.glass_ml);
}

}  // namespace buddy

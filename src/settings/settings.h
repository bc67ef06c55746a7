// The user's settings: one record, stored as settings.json and sent to the
// pages in the same JSON form (compact there, two-space pretty in the file).
//
// Readers are lenient about keys and strict about values: a missing key
// takes its default, an unknown key is skipped, and a wrong type, width or
// enumeration name (or a repeated key in the file's text) rejects the whole
// input. Values are kept exactly as read, without clamping.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "settings/lane.h"

namespace settings {

enum class Theme : std::uint8_t { System, Light, Dark };
enum class Activity : std::uint8_t { Calm, Normal, Lively };
enum class WalkSpeed : std::uint8_t { Slow, Normal, Fast };
enum class CarePace : std::uint8_t { Relaxed, Normal, Demanding };
enum class RosterSort : std::uint8_t { Name, Added, Out };
enum class RosterFilter : std::uint8_t { All, Out, Home };
enum class WaterUnit : std::uint8_t { System, Liters, Glasses, Ounces };
enum class TemperatureUnit : std::uint8_t { System, Celsius, Fahrenheit };

std::string_view enum_name(Theme v);
std::string_view enum_name(Activity v);
std::string_view enum_name(WalkSpeed v);
std::string_view enum_name(CarePace v);
std::string_view enum_name(RosterSort v);
std::string_view enum_name(RosterFilter v);
std::string_view enum_name(WaterUnit v);
std::string_view enum_name(TemperatureUnit v);

struct WaterConfig {
    bool enabled = false;
    std::uint16_t every_min = 0;  // 0: paced by the daily goal
    std::uint32_t goal_ml = 2000;
    std::uint32_t glass_ml = 250;
    std::uint32_t bottle_ml = 500;
    WaterUnit unit = WaterUnit::System;
    std::uint16_t from = 540;  // minutes after midnight
    std::uint16_t to = 1260;
    bool operator==(const WaterConfig&) const = default;
};

// The record defaults (a routine object that lacks a key); the default
// settings hold the two routines of default_morning() / default_evening().
struct RoutineConfig {
    bool enabled = false;
    std::uint16_t time = 480;
    std::vector<std::string> steps;
    bool operator==(const RoutineConfig&) const = default;
};
RoutineConfig default_morning();
RoutineConfig default_evening();

struct FocusConfig {
    std::uint16_t work_min = 25;
    std::uint16_t break_min = 5;
    std::uint16_t long_break_min = 15;
    std::uint8_t long_every = 4;  // 0: never
    bool operator==(const FocusConfig&) const = default;
};

struct TimerConfig {
    bool sound = true;
    bool operator==(const TimerConfig&) const = default;
};

struct SysmonConfig {
    bool enabled = false;
    bool tray_line = false;
    std::uint8_t refresh_secs = 2;
    TemperatureUnit temperature = TemperatureUnit::System;
    bool operator==(const SysmonConfig&) const = default;
};

struct BreakConfig {
    bool enabled = true;
    std::uint16_t after_min = 60;
    bool operator==(const BreakConfig&) const = default;
};

struct Collection {
    std::string id;
    std::string name;
    bool collapsed = false;
    std::vector<std::string> pets;
    bool operator==(const Collection&) const = default;
};

// Per-pet maps, written in key order.
using PetScales = std::map<std::string, double, std::less<>>;
using PetLanes = std::map<std::string, Lane, std::less<>>;

// Field order is the key order of every written form.
struct Settings {
    Theme theme = Theme::System;
    bool launch_at_login = false;
    bool wander = true;
    Activity activity = Activity::Normal;
    WalkSpeed walk_speed = WalkSpeed::Normal;
    bool gravity = true;
    bool show_dock_icon = true;
    std::vector<std::string> hidden_codex;
    PetScales pet_scales;
    std::vector<std::string> run_flipped;
    PetLanes pet_lanes;
    std::vector<Collection> collections;
    bool unsorted_collapsed = false;
    bool care = true;
    CarePace care_pace = CarePace::Normal;
    bool hover_card = true;
    bool quest = true;
    bool quest_sound = true;
    std::uint8_t quest_volume = 70;
    WaterConfig water;
    RoutineConfig morning = default_morning();
    RoutineConfig evening = default_evening();
    FocusConfig focus;
    TimerConfig timers;
    SysmonConfig sysmon;
    bool hide_from_capture = false;
    bool hide_in_full_screen = true;
    bool hide_hotkey = true;
    bool capture_hotkey = true;
    bool quiet_calls = true;
    bool hide_in_calls = false;
    BreakConfig breaks;
    RosterSort roster_sort = RosterSort::Name;
    RosterFilter roster_filter = RosterFilter::All;
    bool energy_saver = true;
    std::vector<std::string> tab_order;
    std::vector<std::string> hidden_tabs;
    bool auto_update = true;
    bool crash_reports = true;
    bool operator==(const Settings&) const = default;
};

Settings default_settings();

// The 39 keys in written order.
const std::vector<std::string_view>& settings_keys();

// The bytes of settings.json: one object (or positional array) with only
// JSON whitespace around it; a byte-order mark or a repeated key rejects it.
base::Result<Settings> read_settings_text(std::string_view text);
// An already parsed value (the `settings` argument of update_settings).
base::Result<Settings> read_settings_value(const json::Value& value);

// The JSON tree of the record (keys in order, scales as floats).
json::Value settings_to_value(const Settings& s);
// Appends the compact object.
void write_settings_compact(std::string& out, const Settings& s);
std::string settings_compact(const Settings& s);
// The text of settings.json.
std::string settings_pretty(const Settings& s);

// Member writers for objects a caller is building: a comma first unless
// the object has just been opened.
void write_theme_field(std::string& out, Theme theme);
void write_water_field(std::string& out, const WaterConfig& water);
json::Value water_to_value(const WaterConfig& water);

// Insert or replace one entry, keeping a stored key.
void insert_pet_scale(PetScales& map, std::string_view key, double scale);
void insert_pet_lane(PetLanes& map, std::string_view key, Lane lane);

// Brings a record from the manager into the stored ranges before it
// replaces the live one (a record read from the file is never clamped).
// `clean` is the program's text cleaner (text, limit in characters).
using TextCleaner = std::function<std::string(std::string_view text, std::size_t limit)>;
void normalise_for_storage(Settings& s, const TextCleaner& clean);

// Ounce amounts for locales that are not metric, applied at start-up when
// the settings text has no "water" key.
inline constexpr std::uint32_t kOunceGoalMl = 1893;
inline constexpr std::uint32_t kOunceGlassMl = 237;
inline constexpr std::uint32_t kOunceBottleMl = 500;
// True when `text` holds the seven characters "water" (quotes included).
bool settings_text_mentions_water(std::string_view text);
void apply_ounce_water_amounts(Settings& s);

}  // namespace settings

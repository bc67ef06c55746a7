/*
 * Turns settings into JSON and back, and brings values into their storage ranges. Reading starts
 * from a default record and lets a table of Field readers overwrite the members that appear in the
 * input; nested records are parsed into a local and assigned only once complete. Writing builds
 * the JSON value by hand, so a new setting goes into settings_keys(), settings_fields() and
 * settings_to_value(), with the first two in the same order. The limits in normalise_for_storage()
 * are not applied while reading, so a freshly read record can still lie outside them.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <functional>

#include "json/fields.h"

namespace settings {

using json::Value;

// --- enumerations -------------------------------------------------------------

namespace {

// Declared without a body on purpose: using name_of() or read_enum() with an enum that has no name
// table then fails to compile.
template <typename E>
struct EnumNames;

// The array's size is deduced from the arguments, so each name must be spelled as a
// std::string_view; bare literals would deduce an array of char pointers.
#define ENUM_NAMES(Type, ...)                                              \
    template <>                                                            \
    struct EnumNames<Type> {                                               \
        static constexpr std::array names = {__VA_ARGS__};                 \
    };
// A name's position is the numeric value of its enumerator, for writing as well as reading: "dark"
// at index 2 reads as static_cast<Theme>(2). Reordering a list without its enum would silently
// change the meaning of stored settings.
ENUM_NAMES(Theme, std::string_view("system"), std::string_view("light"), std::string_view("dark"))
ENUM_NAMES(Activity, std::string_view("calm"), std::string_view("normal"), std::string_view("lively"))
ENUM_NAMES(WalkSpeed, std::string_view("slow"), std::string_view("normal"), std::string_view("fast"))
ENUM_NAMES(CarePace, std::string_view("relaxed"), std::string_view("normal"), std::string_view("demanding"))
ENUM_NAMES(RosterSort, std::string_view("name"), std::string_view("added"), std::string_view("out"))
ENUM_NAMES(RosterFilter, std::string_view("all"), std::string_view("out"), std::string_view("home"))
ENUM_NAMES(WaterUnit, std::string_view("system"), std::string_view("liters"), std::string_view("glasses"),
           std::string_view("ounces"))
ENUM_NAMES(TemperatureUnit, std::string_view("system"), std::string_view("celsius"), std::string_view("fahrenheit"))
#undef ENUM_NAMES

template <typename E>
std::string_view name_of(E v) {
    const auto& names = EnumNames<E>::names;
    auto i = static_cast<std::size_t>(v);
    // A value beyond the table is written as the first name instead of reading out of bounds; a
    // Theme holding 7 gives "system".
    return i < names.size() ? names[i] : names[0];
}

}  // namespace

// These plain overloads are the way in from other files, since the name tables and name_of() are
// local to this one.
std::string_view enum_name(Theme v) { return name_of(v); }
std::string_view enum_name(Activity v) { return name_of(v); }
std::string_view enum_name(WalkSpeed v) { return name_of(v); }
std::string_view enum_name(CarePace v) { return name_of(v); }
std::string_view enum_name(RosterSort v) { return name_of(v); }
std::string_view enum_name(RosterFilter v) { return name_of(v); }
std::string_view enum_name(WaterUnit v) { return name_of(v); }
std::string_view enum_name(TemperatureUnit v) { return name_of(v); }

// --- defaults -----------------------------------------------------------------

RoutineConfig default_morning() {
    // Times are minutes since midnight, which is why normalise_routine() wraps them at 1440: 480
    // is 08:00, and the evening's 1320 is 22:00.
    return {false, 480, {"Drink a glass of water", "Stretch for two minutes", "Pick today's top three"}};
}

RoutineConfig default_evening() {
    return {false, 1320, {"Tidy your desk", "Write down tomorrow's first task", "Screens off soon"}};
}

Settings default_settings() { return Settings{}; }

const std::vector<std::string_view>& settings_keys() {
    // The order matters: an index here is also the setting's position in the array form, and
    // duplicate_allowed() uses it to recognise a setting by number. "water" is index 19 here and
    // must be entry 19 of settings_fields() too.
    static const std::vector<std::string_view> keys = {
        "theme",        "launchAtLogin",    "wander",         "activity",      "walkSpeed",
        "gravity",      "showDockIcon",     "hiddenCodex",    "petScales",     "runFlipped",
        "petLanes",     "collections",      "unsortedCollapsed", "care",       "carePace",
        "hoverCard",    "quest",            "questSound",     "questVolume",   "water",
        "morning",      "evening",          "focus",          "timers",        "sysmon",
        "hideFromCapture", "hideInFullScreen", "hideHotkey",  "captureHotkey", "quietCalls",
        "hideInCalls",  "breaks",           "rosterSort",     "rosterFilter",  "energySaver",
        "tabOrder",     "hiddenTabs",       "autoUpdate",     "crashReports",
    };
    return keys;
}

// --- reading --------------------------------------------------------------------

namespace {

using Status = base::Status;

// Builds the path shown in error messages, such as "water.unit" or "collections[2].name". At the
// top level the parent is empty and the key stands alone, without a leading dot.
std::string member_path(std::string_view parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    return std::string(parent) + "." + std::string(key);
}

// One entry of a reader table. `read` holds a reference to the member it fills, so a table must
// not outlive the record it was made for; `key` is a view and needs text that lives as long, here
// string literals.
struct Field {
    std::string_view key;
    std::function<Status(const Value&, const std::string& what)> read;
};

// Reads an object (members by name, unknown ones skipped) or a positional
// array (values in field order, trailing ones may be left off). Returns which
// fields appeared.
base::Result<std::vector<bool>> read_record(const Value& v, const std::vector<Field>& fields, std::string_view what,
                                            std::string_view record_name) {
    // Lets a caller tell a field that was given from one that kept its default; the indices follow
    // the order of `fields`.
    std::vector<bool> seen(fields.size(), false);
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key == it.key()) {
                    // The first failure ends the read with earlier fields already stored in their
                    // targets. That is why callers pass tables bound to a local record and throw
                    // it away on error.
                    TRY_STATUS(fields[i].read(it.value(), member_path(what, it.key())));
                    seen[i] = true;
                    break;
                }
            }
        }
        return seen;
    }
    if (v.is_array()) {
        // Unknown names in an object are skipped, but surplus array values are an error, as
        // nothing says what they belong to. Three values for the breaks give "breaks: expected at
        // most 2 values, got 3".
        if (v.size() > fields.size())
            return base::fail(std::string(what.empty() ? record_name : what) + ": expected at most " +
                              std::to_string(fields.size()) + " values, got " + std::to_string(v.size()));
        // The position picks the field: for the breaks, [true, 45] sets enabled and afterMin,
        // while [true] leaves afterMin at its default.
        for (std::size_t i = 0; i < v.size(); ++i) {
            TRY_STATUS(fields[i].read(v[i], member_path(what, fields[i].key)));
            seen[i] = true;
        }
        return seen;
    }
    // The outermost record has an empty path, so its record name takes that place in the message.
    return base::unexpected(json::type_error(what.empty() ? record_name : what, record_name, v));
}

// Matches the text exactly against the enum's table and leaves `out` untouched on failure. A theme
// of "blue" fails with: theme: unknown variant "blue", expected one of system, light, dark.
template <typename E>
Status read_enum(const Value& v, const std::string& what, E& out) {
    auto name = TRY(json::as_variant_name(v, what));
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            out = static_cast<E>(i);
            return {};
        }
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) expected += ", ";
        expected += names[i];
    }
    return base::fail(what + ": unknown variant \"" + name + "\", expected one of " + expected);
}

// In this and the following makers, `out` is captured by reference and is assigned only after the
// conversion has succeeded, since TRY returns from the lambda first.
Field bool_field(std::string_view key, bool& out) {
    return {key, [&out](const Value& v, const std::string& what) -> Status {
                out = TRY(json::as_bool(v, what));
                return {};
            }};
}

// The integer type is deduced from the member, so the width asked of json::as_uint follows the
// declaration and need not be repeated in the tables.
template <typename UInt>
Field uint_field(std::string_view key, UInt& out) {
    return {key, [&out](const Value& v, const std::string& what) -> Status {
                out = TRY(json::as_uint<UInt>(v, what));
                return {};
            }};
}

template <typename E>
Field enum_field(std::string_view key, E& out) {
    return {key, [&out](const Value& v, const std::string& what) { return read_enum(v, what, out); }};
}

Field strings_field(std::string_view key, std::vector<std::string>& out) {
    return {key, [&out](const Value& v, const std::string& what) -> Status {
                out = TRY(json::as_string_list(v, what));
                return {};
            }};
}

Field string_field(std::string_view key, std::string& out) {
    return {key, [&out](const Value& v, const std::string& what) -> Status {
                out = TRY(json::as_string(v, what));
                return {};
            }};
}

// Fields missing from the input take WaterConfig's own defaults, not the values `out` held before,
// so a partial object replaces the whole record. The other record readers below work the same way.
Status read_water(const Value& v, const std::string& what, WaterConfig& out) {
    WaterConfig w;
    // The list of seen fields is dropped because none of them is required; TRY is here only to
    // pass on an error before `out` is touched.
    TRY(read_record(v,
                    {bool_field("enabled", w.enabled), uint_field("everyMin", w.every_min),
                     uint_field("goalMl", w.goal_ml), uint_field("glassMl", w.glass_ml),
                     uint_field("bottleMl", w.bottle_ml), enum_field("unit", w.unit), uint_field("from", w.from),
                     uint_field("to", w.to)},
                    what, "struct WaterConfig"));
    out = std::move(w);
    return {};
}

Status read_routine(const Value& v, const std::string& what, RoutineConfig& out) {
    // One consequence: {"enabled": true} for the evening gives time 480 and no steps, not the 1320
    // and the suggestions of default_evening(). Those can only survive when the routine is left
    // out altogether.
    RoutineConfig r;  // record defaults: off, 480, no steps
    TRY(read_record(v, {bool_field("enabled", r.enabled), uint_field("time", r.time), strings_field("steps", r.steps)},
                    what, "struct RoutineConfig"));
    out = std::move(r);
    return {};
}

Status read_focus(const Value& v, const std::string& what, FocusConfig& out) {
    FocusConfig f;
    TRY(read_record(v,
                    {uint_field("workMin", f.work_min), uint_field("breakMin", f.break_min),
                     uint_field("longBreakMin", f.long_break_min), uint_field("longEvery", f.long_every)},
                    what, "struct FocusConfig"));
    out = f;
    return {};
}

Status read_timers(const Value& v, const std::string& what, TimerConfig& out) {
    TimerConfig t;
    TRY(read_record(v, {bool_field("sound", t.sound)}, what, "struct TimerConfig"));
    out = t;
    return {};
}

Status read_sysmon(const Value& v, const std::string& what, SysmonConfig& out) {
    SysmonConfig s;
    TRY(read_record(v,
                    {bool_field("enabled", s.enabled), bool_field("trayLine", s.tray_line),
                     uint_field("refreshSecs", s.refresh_secs), enum_field("temperature", s.temperature)},
                    what, "struct SysmonConfig"));
    out = s;
    return {};
}

Status read_breaks(const Value& v, const std::string& what, BreakConfig& out) {
    BreakConfig b;
    TRY(read_record(v, {bool_field("enabled", b.enabled), uint_field("afterMin", b.after_min)}, what,
                    "struct BreakConfig"));
    out = b;
    return {};
}

// The one record with required fields: `id` and `name` must be given, while `collapsed` and `pets`
// may be missing.
Status read_collection(const Value& v, const std::string& what, Collection& out) {
    Collection c;
    auto seen = TRY(read_record(v,
                                {string_field("id", c.id), string_field("name", c.name),
                                 bool_field("collapsed", c.collapsed), strings_field("pets", c.pets)},
                                what, "struct Collection"));
    // Indices 0 and 1 are the places of `id` and `name` in the table above; reordering that table
    // means changing these checks.
    if (!seen[0]) return base::fail(what + ": missing field `id`");
    if (!seen[1]) return base::fail(what + ": missing field `name`");
    out = std::move(c);
    return {};
}

Status read_collections(const Value& v, const std::string& what, std::vector<Collection>& out) {
    // Checked up front because the loop below addresses elements by index.
    if (!v.is_array()) return base::unexpected(json::type_error(what, "an array of collections", v));
    std::vector<Collection> list;
    list.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        Collection c;
        // The index goes into the path, so a bad second entry is reported under "collections[1]".
        // One bad entry rejects the whole list, and `out` keeps its old contents.
        TRY_STATUS(read_collection(v[i], what + "[" + std::to_string(i) + "]", c));
        list.push_back(std::move(c));
    }
    out = std::move(list);
    return {};
}

// The keys are pet keys rather than fixed names, so there is no field table here and no key is
// unknown. The new map replaces the old one whole, and only if each of its numbers could be read.
Status read_pet_scales(const Value& v, const std::string& what, PetScales& out) {
    if (!v.is_object()) return base::unexpected(json::type_error(what, "a map of numbers", v));
    PetScales map;
    for (auto it = v.begin(); it != v.end(); ++it) {
        double d = TRY(json::as_double(it.value(), member_path(what, it.key())));
        insert_pet_scale(map, it.key(), d);
    }
    out = std::move(map);
    return {};
}

Status read_pet_lanes(const Value& v, const std::string& what, PetLanes& out) {
    if (!v.is_object()) return base::unexpected(json::type_error(what, "a map of lanes", v));
    PetLanes map;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string entry = member_path(what, it.key());
        auto name = TRY(json::as_variant_name(it.value(), entry));
        auto lane = read_lane(name);
        // read_lane() knows nothing of where the name came from, so the entry's path is put in
        // front, as in: petLanes.cat: unknown lane "left", expected bottom or top.
        if (!lane.ok()) return base::fail(entry + ": " + lane.error().message);
        insert_pet_lane(map, it.key(), *lane);
    }
    out = std::move(map);
    return {};
}

// Binds each key to its member of `s`, which must stay alive and in place while the table is used.
// The order defines the array form of the settings and has to match settings_keys().
std::vector<Field> settings_fields(Settings& s) {
    // Wraps one of the read_* functions as a Field. The reader is held by value as a function
    // pointer, the target by reference.
    auto rec = [](std::string_view key, auto reader, auto& target) {
        return Field{key, [reader, &target](const Value& v, const std::string& what) { return reader(v, what, target); }};
    };
    return {
        enum_field("theme", s.theme),
        bool_field("launchAtLogin", s.launch_at_login),
        bool_field("wander", s.wander),
        enum_field("activity", s.activity),
        enum_field("walkSpeed", s.walk_speed),
        bool_field("gravity", s.gravity),
        bool_field("showDockIcon", s.show_dock_icon),
        strings_field("hiddenCodex", s.hidden_codex),
        rec("petScales", read_pet_scales, s.pet_scales),
        strings_field("runFlipped", s.run_flipped),
        rec("petLanes", read_pet_lanes, s.pet_lanes),
        rec("collections", read_collections, s.collections),
        bool_field("unsortedCollapsed", s.unsorted_collapsed),
        bool_field("care", s.care),
        enum_field("carePace", s.care_pace),
        bool_field("hoverCard", s.hover_card),
        bool_field("quest", s.quest),
        bool_field("questSound", s.quest_sound),
        uint_field("questVolume", s.quest_volume),
        rec("water", read_water, s.water),
        rec("morning", read_routine, s.morning),
        rec("evening", read_routine, s.evening),
        rec("focus", read_focus, s.focus),
        rec("timers", read_timers, s.timers),
        rec("sysmon", read_sysmon, s.sysmon),
        bool_field("hideFromCapture", s.hide_from_capture),
        bool_field("hideInFullScreen", s.hide_in_full_screen),
        bool_field("hideHotkey", s.hide_hotkey),
        bool_field("captureHotkey", s.capture_hotkey),
        bool_field("quietCalls", s.quiet_calls),
        bool_field("hideInCalls", s.hide_in_calls),
        rec("breaks", read_breaks, s.breaks),
        enum_field("rosterSort", s.roster_sort),
        enum_field("rosterFilter", s.roster_filter),
        bool_field("energySaver", s.energy_saver),
        strings_field("tabOrder", s.tab_order),
        strings_field("hiddenTabs", s.hidden_tabs),
        bool_field("autoUpdate", s.auto_update),
        bool_field("crashReports", s.crash_reports),
    };
}

// Which keys a record-level object of the settings text knows; a repeat of
// one of them rejects the text. Repeats elsewhere (inside the per-pet maps or
// a value of an unknown key) are let through, the last value counting.
bool duplicate_allowed(const json::Path& path, std::string_view key) {
    // These lists repeat by hand the keys given to the read_* functions. A key added there but not
    // here would have its repeats let through instead of rejected.
    static const std::vector<std::string_view> kWater = {"enabled", "everyMin", "goalMl", "glassMl",
                                                         "bottleMl", "unit", "from", "to"};
    static const std::vector<std::string_view> kRoutine = {"enabled", "time", "steps"};
    static const std::vector<std::string_view> kFocus = {"workMin", "breakMin", "longBreakMin", "longEvery"};
    static const std::vector<std::string_view> kTimers = {"sound"};
    static const std::vector<std::string_view> kSysmon = {"enabled", "trayLine", "refreshSecs", "temperature"};
    static const std::vector<std::string_view> kBreaks = {"enabled", "afterMin"};
    static const std::vector<std::string_view> kCollection = {"id", "name", "collapsed", "pets"};
    auto known = [&](const std::vector<std::string_view>& keys) {
        for (auto k : keys)
            if (k == key) return true;
        return false;
    };
    // A settings key named by itself or, in the positional form, by its index.
    auto names = [](const json::PathStep& segment, std::string_view settings_key) {
        // In the object form a step carries the name; in the array form it carries only a number,
        // so water is found as element 19 through its place in settings_keys().
        if (segment.is(settings_key)) return true;
        const auto& keys = settings_keys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == settings_key) return segment.at(i);
        return false;
    };
    // An empty path means the members of the outermost object. A repeated "theme" is refused here,
    // while a repeated unknown key passes, as read_record() skips it anyway.
    if (path.empty()) return !known(settings_keys());
    // One step down lies the value of a single setting. A second "unit" inside water is refused; a
    // second pet key inside petScales matches none of the tests and falls through to the final
    // return.
    if (path.size() == 1) {
        const auto& p = path[0];
        if (names(p, "water")) return !known(kWater);
        if (names(p, "morning") || names(p, "evening")) return !known(kRoutine);
        if (names(p, "focus")) return !known(kFocus);
        if (names(p, "timers")) return !known(kTimers);
        if (names(p, "sysmon")) return !known(kSysmon);
        if (names(p, "breaks")) return !known(kBreaks);
        return true;
    }
    // Collections need two steps, the setting and then the element's index, before the path
    // reaches an object with fixed keys.
    if (path.size() == 2 && names(path[0], "collections")) return !known(kCollection);
    return true;
}

}  // namespace

// Settings that are absent keep their defaults, so an empty object and an empty array both give
// default_settings(). Repeated keys are not looked for here; only read_settings_text() asks for
// that check.
base::Result<Settings> read_settings_value(const Value& value) {
    Settings s = default_settings();
    auto fields = settings_fields(s);
    // The empty path makes messages start at the setting's own name.
    TRY(read_record(value, fields, "", "struct Settings"));
    return s;
}

base::Result<Settings> read_settings_text(std::string_view text) {
    json::ReadOptions options;
    // Rejecting is the general rule, and duplicate_allowed() names the exceptions. This happens
    // during parsing, before any member is read into a record.
    options.duplicates = json::DuplicateKeys::Reject;
    options.allow_duplicate = duplicate_allowed;
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    return read_settings_value(*parsed);
}

// --- writing --------------------------------------------------------------------

namespace {

Value routine_value(const RoutineConfig& r) {
    Value o = Value::object();
    o["enabled"] = r.enabled;
    o["time"] = r.time;
    o["steps"] = json::string_list(r.steps);
    return o;
}

std::string name_string(std::string_view n) { return std::string(n); }

// Decides on the comma from the last character alone: after "{" the key follows directly, after a
// finished value such as "dark" in quotes a comma comes first. An empty `out` gets no comma
// either. The caller opens and closes the object itself.
void open_member(std::string& out, std::string_view key) {
    if (!out.empty() && out.back() != '{') out.push_back(',');
    json::append_string(out, key);
    out.push_back(':');
}

}  // namespace

// Shared by the full settings and write_water_field(), so the water record has the same shape in
// both.
Value water_to_value(const WaterConfig& w) {
    Value o = Value::object();
    o["enabled"] = w.enabled;
    o["everyMin"] = w.every_min;
    o["goalMl"] = w.goal_ml;
    o["glassMl"] = w.glass_ml;
    o["bottleMl"] = w.bottle_ml;
    o["unit"] = name_string(enum_name(w.unit));
    o["from"] = w.from;
    o["to"] = w.to;
    return o;
}

// Writes each of the settings, those at their defaults included, in the object form. The names
// must match settings_fields() letter for letter: a misspelt one would be skipped as unknown on
// the next read, and the setting would quietly return to its default.
Value settings_to_value(const Settings& s) {
    Value o = Value::object();
    o["theme"] = name_string(enum_name(s.theme));
    o["launchAtLogin"] = s.launch_at_login;
    o["wander"] = s.wander;
    o["activity"] = name_string(enum_name(s.activity));
    o["walkSpeed"] = name_string(enum_name(s.walk_speed));
    o["gravity"] = s.gravity;
    o["showDockIcon"] = s.show_dock_icon;
    o["hiddenCodex"] = json::string_list(s.hidden_codex);
    Value scales = Value::object();
    for (const auto& [k, v] : s.pet_scales) scales[k] = v;
    o["petScales"] = std::move(scales);
    o["runFlipped"] = json::string_list(s.run_flipped);
    Value lanes = Value::object();
    // Lanes are stored by name, the form read_pet_lanes() expects, not by number.
    for (const auto& [k, v] : s.pet_lanes) lanes[k] = name_string(lane_name(v));
    o["petLanes"] = std::move(lanes);
    Value collections = Value::array();
    for (const auto& c : s.collections) {
        Value e = Value::object();
        e["id"] = c.id;
        e["name"] = c.name;
        e["collapsed"] = c.collapsed;
        e["pets"] = json::string_list(c.pets);
        collections.push_back(std::move(e));
    }
    o["collections"] = std::move(collections);
    o["unsortedCollapsed"] = s.unsorted_collapsed;
    o["care"] = s.care;
    o["carePace"] = name_string(enum_name(s.care_pace));
    o["hoverCard"] = s.hover_card;
    o["quest"] = s.quest;
    o["questSound"] = s.quest_sound;
    o["questVolume"] = s.quest_volume;
    o["water"] = water_to_value(s.water);
    o["morning"] = routine_value(s.morning);
    o["evening"] = routine_value(s.evening);
    Value focus = Value::object();
    focus["workMin"] = s.focus.work_min;
    focus["breakMin"] = s.focus.break_min;
    focus["longBreakMin"] = s.focus.long_break_min;
    focus["longEvery"] = s.focus.long_every;
    o["focus"] = std::move(focus);
    Value timers = Value::object();
    timers["sound"] = s.timers.sound;
    o["timers"] = std::move(timers);
    Value sysmon = Value::object();
    sysmon["enabled"] = s.sysmon.enabled;
    sysmon["trayLine"] = s.sysmon.tray_line;
    sysmon["refreshSecs"] = s.sysmon.refresh_secs;
    sysmon["temperature"] = name_string(enum_name(s.sysmon.temperature));
    o["sysmon"] = std::move(sysmon);
    o["hideFromCapture"] = s.hide_from_capture;
    o["hideInFullScreen"] = s.hide_in_full_screen;
    o["hideHotkey"] = s.hide_hotkey;
    o["captureHotkey"] = s.capture_hotkey;
    o["quietCalls"] = s.quiet_calls;
    o["hideInCalls"] = s.hide_in_calls;
    Value breaks = Value::object();
    breaks["enabled"] = s.breaks.enabled;
    breaks["afterMin"] = s.breaks.after_min;
    o["breaks"] = std::move(breaks);
    o["rosterSort"] = name_string(enum_name(s.roster_sort));
    o["rosterFilter"] = name_string(enum_name(s.roster_filter));
    o["energySaver"] = s.energy_saver;
    o["tabOrder"] = json::string_list(s.tab_order);
    o["hiddenTabs"] = json::string_list(s.hidden_tabs);
    o["autoUpdate"] = s.auto_update;
    o["crashReports"] = s.crash_reports;
    return o;
}

// Appends only the object, with no key and no comma, unlike the field writers below; a caller
// placing it inside another object must write those first.
void write_settings_compact(std::string& out, const Settings& s) { out += json::write_compact(settings_to_value(s)); }

std::string settings_compact(const Settings& s) { return json::write_compact(settings_to_value(s)); }

std::string settings_pretty(const Settings& s) { return json::write_pretty(settings_to_value(s)); }

void write_theme_field(std::string& out, Theme theme) {
    open_member(out, "theme");
    json::append_string(out, enum_name(theme));
}

void write_water_field(std::string& out, const WaterConfig& water) {
    open_member(out, "water");
    out += json::write_compact(water_to_value(water));
}

// An existing key has its scale replaced and a new one is added, so the last value given for a pet
// counts. The key is copied into a string only when it is new.
void insert_pet_scale(PetScales& map, std::string_view key, double scale) {
    auto it = map.find(key);
    if (it != map.end())
        it->second = scale;
    else
        map.emplace(std::string(key), scale);
}

void insert_pet_lane(PetLanes& map, std::string_view key, Lane lane) {
    auto it = map.find(key);
    if (it != map.end())
        it->second = lane;
    else
        map.emplace(std::string(key), lane);
}

namespace {

// Expects lo <= hi. Callers name T explicitly so that the literal bounds take the member's type.
template <typename T>
T clamp_to(T v, T lo, T hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void normalise_routine(RoutineConfig& r, const TextCleaner& clean) {
    // Wrapped rather than clamped, so the result is always a time of day: 1500 becomes 60, or
    // 01:00.
    r.time = static_cast<std::uint16_t>(r.time % 1440);
    std::vector<std::string> kept;
    for (const auto& step : r.steps) {
        // Cleaning comes first so that emptiness and repeats are judged on the text that will be
        // stored; two steps that differ only in what the cleaner removes count as one.
        std::string text = clean(step, 60);
        if (text.empty()) continue;
        bool repeat = false;
        // Comparing with each kept step is cheap, as there are never more than eight, and it
        // preserves the order of the list.
        for (const auto& k : kept) repeat = repeat || k == text;
        if (repeat) continue;
        kept.push_back(std::move(text));
        // The limit counts kept steps, so blanks and repeats use up no place: nine entries with
        // one repeat still yield eight.
        if (kept.size() == 8) break;
    }
    r.steps = std::move(kept);
}

}  // namespace

// Changes the record in place. Scales, lanes, collections and tab lists are not touched here, only
// the water, routine, focus, monitor and break values and the quest volume.
void normalise_for_storage(Settings& s, const TextCleaner& clean) {
    s.quest_volume = std::min<std::uint8_t>(s.quest_volume, 100);
    auto& w = s.water;
    // Zero is let through as it is; other values are held between 15 and 240, so 5 becomes 15 and
    // 300 becomes 240. Without the test, 0 would turn into 15.
    if (w.every_min != 0) w.every_min = clamp_to<std::uint16_t>(w.every_min, 15, 240);
    w.goal_ml = clamp_to<std::uint32_t>(w.goal_ml, 250, 10000);
    w.glass_ml = clamp_to<std::uint32_t>(w.glass_ml, 50, 2000);
    w.bottle_ml = clamp_to<std::uint32_t>(w.bottle_ml, 50, 3000);
    // Each end wraps by itself, so 1440 becomes 0, and no order is imposed: `from` may be later
    // than `to`.
    w.from = static_cast<std::uint16_t>(w.from % 1440);
    w.to = static_cast<std::uint16_t>(w.to % 1440);
    normalise_routine(s.morning, clean);
    normalise_routine(s.evening, clean);
    auto& f = s.focus;
    f.work_min = clamp_to<std::uint16_t>(f.work_min, 5, 120);
    f.break_min = clamp_to<std::uint16_t>(f.break_min, 1, 30);
    f.long_break_min = clamp_to<std::uint16_t>(f.long_break_min, 5, 60);
    // Only an upper limit, unlike the three lengths above, so 0 stays 0.
    f.long_every = std::min<std::uint8_t>(f.long_every, 12);
    auto r = s.sysmon.refresh_secs;
    // Only these choices are accepted, and anything else falls back to 2 rather than to the
    // nearest one: 10 becomes 2, not 5.
    if (r != 1 && r != 2 && r != 5) s.sysmon.refresh_secs = 2;
    auto a = s.breaks.after_min;
    // The same rule with 60 as the fallback, so 0, 75 and 120 all become 60.
    if (a != 30 && a != 45 && a != 60 && a != 90) s.breaks.after_min = 60;
}

// A plain text search that needs no valid JSON. The closing quote keeps "waterfall" from matching,
// but the word also counts when nested or used as a value, and the array form, which has no key
// names, gives false.
bool settings_text_mentions_water(std::string_view text) { return text.find("\"water\"") != std::string_view::npos; }

// Overwrites the three amounts whatever they were and leaves `unit` and the reminder times alone.
void apply_ounce_water_amounts(Settings& s) {
    s.water.goal_ml = kOunceGoalMl;
    s.water.glass_ml = kOunceGlassMl;
    s.water.bottle_ml = kOunceBottleMl;
}

}  // namespace settings

/*
 * Pins down how a Settings record is written as JSON, how it is read back, and how it is brought
 * into range for storage. Writing has a pretty and a compact form, and reading starts from text or
 * from an already parsed value. Reading is strict about types and repeated fields but keeps odd
 * numbers that fit their type; clamping is a separate step, done by normalise_for_storage on a
 * finished record. Most rules are tables of named cases run by one loop, so a new rule usually
 * needs just a new row.
 */
#include "settings/settings.h"

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using settings::Settings;

// Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs. A
// file that cannot be opened yields an empty string, so the comparison fails rather than the read.
std::string golden(const char* name) {
    std::ifstream in(std::string(GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(SettingsFile, DefaultRecordIsWrittenByteForByte) {
    // Indentation, key order and the end of the text all count here, so a new setting or a changed
    // default needs the golden file updated too.
    EXPECT_EQ(settings::settings_pretty(settings::default_settings()), golden("default_settings.json"));
}

TEST(SettingsFile, CompactFormHasAllKeysInOrderWithoutWhitespace) {
    auto text = settings::settings_compact(settings::default_settings());
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind(R"({"theme":"system","launchAtLogin":false,"wander":true,)", 0), 0u) << text;
    EXPECT_NE(text.find(R"("timers":{"sound":true},)"), std::string::npos);
    EXPECT_NE(text.find(R"("hiddenCodex":[],"petScales":{},"runFlipped":[],"petLanes":{},"collections":[],)"),
              std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    // This and the check before it search the whole text, string contents included, so they hold
    // only while no default text contains a comma followed by a space or a quote, colon and space.
    EXPECT_EQ(text.find(", "), std::string::npos);
    auto parsed = json::read(text);
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    // The count covers top-level keys only; fields inside water or focus are not included. Adding
    // a setting means raising this number, and the loop below then compares the written order with
    // settings_keys().
    ASSERT_EQ(keys.size(), 39u);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], settings::settings_keys()[i]);
}

// A record full of unusual values, used to show that writing and reading change nothing. Some lie
// outside the storage limits on purpose, such as quest volume 255 and morning time 1500, and
// run_flipped names l_dog twice. Passing it through normalise_for_storage first would defeat that.
Settings busy_record() {
    Settings s;
    s.theme = settings::Theme::Dark;
    s.launch_at_login = true;
    s.activity = settings::Activity::Lively;
    s.walk_speed = settings::WalkSpeed::Fast;
    s.hidden_codex = {"c_0123456789ab"};
    s.pet_scales = {{"l_cat", 1.0}, {"l_dog", 0.35}, {"l_\xC3\xA9", 1.5}};
    s.run_flipped = {"l_dog", "l_dog"};
    s.pet_lanes = {{"l_cat", settings::Lane::Top}, {"l_dog", settings::Lane::Bottom}};
    s.collections = {{"1a2b3c4d", "Cats \"&\" dogs", true, {"l_cat", "l_dog"}}, {"deadbeef", "Empty", false, {}}};
    s.unsorted_collapsed = true;
    s.care_pace = settings::CarePace::Demanding;
    s.quest_volume = 255;
    // The field order is enabled, every_min, goal_ml, glass_ml, bottle_ml, unit, from, to. The
    // last two are minutes of the day, so 0 to 1439 runs from 00:00 to 23:59.
    s.water = {true, 30, 4000, 300, 750, settings::WaterUnit::Ounces, 0, 1439};
    // The third step is a tab followed by "here"; together with the line break and the accented
    // letter it exercises the escaping in both written forms.
    s.morning = {true, 1500, {"line\nbreak", "caf\xC3\xA9", "tab\there"}};
    s.evening = {false, 0, {}};
    s.focus = {120, 0, 60, 12};
    s.timers.sound = false;
    s.sysmon = {true, true, 5, settings::TemperatureUnit::Fahrenheit};
    s.hide_from_capture = true;
    s.breaks = {false, 90};
    s.roster_sort = settings::RosterSort::Out;
    s.roster_filter = settings::RosterFilter::Home;
    s.tab_order = {"quest", "pets"};
    s.hidden_tabs = {"system"};
    s.crash_reports = false;
    return s;
}

TEST(SettingsFile, RecordsRoundTripThroughBothForms) {
    const Settings s = busy_record();
    auto from_pretty = settings::read_settings_text(settings::settings_pretty(s));
    ASSERT_TRUE(from_pretty.ok()) << from_pretty.error().message;
    EXPECT_EQ(*from_pretty, s);
    auto from_compact = settings::read_settings_text(settings::settings_compact(s));
    ASSERT_TRUE(from_compact.ok()) << from_compact.error().message;
    EXPECT_EQ(*from_compact, s);
    // Escapes in step texts: a line break as \n, accented letters as they are.
    auto text = settings::settings_pretty(s);
    // In the raw string, \n is a backslash and the letter n, so this looks for the escape and not
    // for a real line break.
    EXPECT_NE(text.find(R"("line\nbreak")"), std::string::npos);
    EXPECT_NE(text.find("\"caf\xC3\xA9\""), std::string::npos);
    // A scale that is a whole number keeps its ".0" in the text, so it stays recognisable as a
    // decimal.
    EXPECT_NE(text.find(R"("l_cat": 1.0)"), std::string::npos);
}

// One input text and the verdict expected for it. The check is optional and runs only when the
// text was accepted; without one, acceptance itself is the whole test.
struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    std::function<void(const Settings&)> check = nullptr;
};

TEST(SettingsFile, ReadingRules) {
    using namespace settings;
    // The rows show a few shared rules. A known field given twice is an error, but a repeated pet
    // in a map takes the last value and unknown keys may repeat. A choice is either its exact
    // lower-case name or an object such as {"dark":null}. Integers must be written without
    // fraction or exponent, so 70.0 and 7e1 both fail. A record may also be an array of its fields
    // in order, where missing trailing ones take defaults and extra ones are refused.
    const ReadCase cases[] = {
        {"empty object", "{}", true, [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
        {"whitespace around", " \r\n\t{}\n", true, [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
        {"empty array", "[]", true, [](const Settings& s) { EXPECT_EQ(s, default_settings()); }},
        {"positional array", R"(["dark", true])", true,
         [](const Settings& s) {
             EXPECT_EQ(s.theme, Theme::Dark);
             EXPECT_TRUE(s.launch_at_login);
             // The array stops after two values, so wander, the third key, falls back to its
             // default of true.
             EXPECT_TRUE(s.wander);
         }},
        {"byte-order mark", "\xEF\xBB\xBF{}", false},
        {"trailing content", "{} x", false},
        {"second value", "{}{}", false},
        {"empty text", "", false},
        {"string root", R"("dark")", false},
        {"null root", "null", false},
        {"only theme", R"({"theme":"dark"})", true,
         [](const Settings& s) {
             Settings d;
             d.theme = Theme::Dark;
             EXPECT_EQ(s, d);
         }},
        {"capitalised theme", R"({"theme":"Dark"})", false},
        {"theme as variant object", R"({"theme":{"dark":null}})", true,
         [](const Settings& s) { EXPECT_EQ(s.theme, Theme::Dark); }},
        {"variant object with a value", R"({"theme":{"dark":1}})", false},
        {"variant object with two names", R"({"theme":{"dark":null,"light":null}})", false},
        {"theme twice", R"({"theme":"dark","theme":"light"})", false},
        {"unknown key twice", R"({"later":1,"later":2})", true},
        {"unknown key of any shape", R"({"later":[{"a":{"b":[]}}],"theme":"light"})", true,
         [](const Settings& s) { EXPECT_EQ(s.theme, Theme::Light); }},
        {"questVolume 255", R"({"questVolume":255})", true, [](const Settings& s) { EXPECT_EQ(s.quest_volume, 255); }},
        {"questVolume 150", R"({"questVolume":150})", true, [](const Settings& s) { EXPECT_EQ(s.quest_volume, 150); }},
        {"questVolume 256", R"({"questVolume":256})", false},
        {"questVolume -1", R"({"questVolume":-1})", false},
        {"questVolume 70.0", R"({"questVolume":70.0})", false},
        {"questVolume 7e1", R"({"questVolume":7e1})", false},
        {"launchAtLogin null", R"({"launchAtLogin":null})", false},
        {"launchAtLogin 0", R"({"launchAtLogin":0})", false},
        {"hiddenCodex null", R"({"hiddenCodex":null})", false},
        {"hiddenCodex with a number", R"({"hiddenCodex":["a",1]})", false},
        {"petScales integer", R"({"petScales":{"k":1}})", true,
         [](const Settings& s) {
             // The integer 1 is accepted for a decimal field and is written back as 1.0, so the
             // text changes form while the value does not.
             EXPECT_EQ(s.pet_scales.at("k"), 1.0);
             EXPECT_NE(settings_compact(s).find(R"("petScales":{"k":1.0})"), std::string::npos);
         }},
        {"petScales repeated pet", R"({"petScales":{"k":0.5,"k":0.75}})", true,
         [](const Settings& s) {
             // Both entries are read, but the second replaces the first, leaving one pet at 0.75.
             EXPECT_EQ(s.pet_scales.size(), 1u);
             EXPECT_EQ(s.pet_scales.at("k"), 0.75);
         }},
        {"petScales string", R"({"petScales":{"k":"0.5"}})", false},
        {"petScales null", R"({"petScales":{"k":null}})", false},
        {"petScales array", R"({"petScales":[]})", false},
        {"petLanes top object", R"({"petLanes":{"k":{"top":null}}})", true,
         [](const Settings& s) { EXPECT_EQ(s.pet_lanes.at("k"), Lane::Top); }},
        {"petLanes repeated pet", R"({"petLanes":{"k":"top","k":"bottom"}})", true,
         [](const Settings& s) { EXPECT_EQ(s.pet_lanes.at("k"), Lane::Bottom); }},
        {"petLanes left", R"({"petLanes":{"k":"left"}})", false},
        {"collections empty", R"({"collections":[]})", true},
        {"collections object", R"({"collections":{}})", false},
        {"collection id and name only", R"({"collections":[{"id":"a","name":"A","extra":[1]}]})", true,
         [](const Settings& s) {
             ASSERT_EQ(s.collections.size(), 1u);
             EXPECT_EQ(s.collections[0], (Collection{"a", "A", false, {}}));
             // Unknown keys are accepted but not kept, so reading and writing a record drops them.
             EXPECT_EQ(settings_compact(s).find("extra"), std::string::npos);
         }},
        {"collection as pair", R"({"collections":[["a","A"]]})", true,
         [](const Settings& s) { EXPECT_EQ(s.collections.at(0), (Collection{"a", "A", false, {}})); }},
        {"collection as four", R"({"collections":[["a","A",true,["k"]]]})", true,
         [](const Settings& s) { EXPECT_EQ(s.collections.at(0), (Collection{"a", "A", true, {"k"}})); }},
        {"collection as one", R"({"collections":[["a"]]})", false},
        {"collection as five", R"({"collections":[["a","A",true,[],1]]})", false},
        {"collection without name", R"({"collections":[{"id":"a"}]})", false},
        {"collection without id", R"({"collections":[{"name":"A"}]})", false},
        {"collection name twice", R"({"collections":[{"id":"a","name":"A","name":"B"}]})", false},
        {"same names and pets in two collections",
         R"({"collections":[{"id":"a","name":"Cats","pets":["k"]},{"id":"a","name":"cats","pets":["k","k"]}]})", true},
        {"evening with only enabled", R"({"evening":{"enabled":true}})", true,
         [](const Settings& s) {
             // The missing time becomes 480, which is 8:00, and the steps stay empty. The morning
             // routine is absent altogether and keeps its own default.
             EXPECT_EQ(s.evening, (RoutineConfig{true, 480, {}}));
             EXPECT_EQ(s.morning, default_morning());
         }},
        {"routine time 1500 kept", R"({"morning":{"time":1500}})", true,
         [](const Settings& s) { EXPECT_EQ(s.morning.time, 1500); }},
        {"breaks empty", R"({"breaks":{}})", true,
         [](const Settings& s) { EXPECT_EQ(s.breaks, (BreakConfig{true, 60})); }},
        {"breaks positional", R"({"breaks":[false]})", true,
         [](const Settings& s) { EXPECT_EQ(s.breaks, (BreakConfig{false, 60})); }},
        {"breaks too long", R"({"breaks":[true,45,1]})", false},
        {"breaks enabled twice", R"({"breaks":{"enabled":true,"enabled":false}})", false},
        {"focus longEvery 300", R"({"focus":{"longEvery":300}})", false},
        {"focus workMin 25.0", R"({"focus":{"workMin":25.0}})", false},
        {"focus workMin -5", R"({"focus":{"workMin":-5}})", false},
        {"sysmon refreshSecs 3", R"({"sysmon":{"refreshSecs":3}})", true,
         [](const Settings& s) { EXPECT_EQ(s.sysmon.refresh_secs, 3); }},
        {"sysmon celsius object", R"({"sysmon":{"temperature":{"celsius":null}}})", true,
         [](const Settings& s) { EXPECT_EQ(s.sysmon.temperature, TemperatureUnit::Celsius); }},
        {"sysmon Celsius", R"({"sysmon":{"temperature":"Celsius"}})", false},
        {"water goal beyond 32 bits", R"({"water":{"goalMl":5000000000}})", false},
        {"water goal 100", R"({"water":{"goalMl":100}})", true,
         [](const Settings& s) { EXPECT_EQ(s.water.goal_ml, 100u); }},
        {"water null", R"({"water":null})", false},
        {"water unit Liters", R"({"water":{"unit":"Liters"}})", false},
        {"water positional", R"({"water":[true,20]})", true,
         [](const Settings& s) {
             EXPECT_TRUE(s.water.enabled);
             EXPECT_EQ(s.water.every_min, 20);
             EXPECT_EQ(s.water.goal_ml, 2000u);
         }},
        {"water unknown key twice", R"({"water":{"x":1,"x":2}})", true},
        {"positional water twice", R"([ "system",false,true,"normal","normal",true,true,[],{},[],{},[],false,true,"normal",true,true,true,70,{"goalMl":1,"goalMl":2}])", false},
    };
    // The last row fills 19 positions with valid values so that its 20th lands on water, where the
    // repeated goalMl has to be refused in the positional form too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = settings::read_settings_text(c.text);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? std::string("accepted") : r.error().message);
        // The result may be dereferenced only when reading succeeded, so a wrongly refused text is
        // reported above and its check is skipped.
        if (r.ok() && c.check) c.check(*r);
    }
}

TEST(SettingsFile, PositionalFormTakesAtMostEveryKey) {
    json::Value all = json::Value::array();
    auto busy = settings::settings_to_value(busy_record());
    // Dropping the keys leaves the bare values, which line up with the fields only because the
    // object is walked in key order.
    for (auto it = busy.begin(); it != busy.end(); ++it) all.push_back(it.value());
    auto r = settings::read_settings_value(all);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, busy_record());
    // One value more than there are keys must be refused rather than ignored.
    all.push_back(true);
    EXPECT_FALSE(settings::read_settings_value(all).ok());
}

TEST(SettingsFile, ValueReaderTakesDefaultsForMissingKeys) {
    auto v = json::read(R"({"wander":false,"water":{"enabled":true}})");
    ASSERT_TRUE(v.ok());
    auto s = settings::read_settings_value(*v);
    ASSERT_TRUE(s.ok());
    Settings expected;
    expected.wander = false;
    expected.water.enabled = true;
    EXPECT_EQ(*s, expected);
    // A bare string cannot stand for a record, and the message has to say which type was expected.
    auto bad = settings::read_settings_value(json::Value("dark"));
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message.find("struct Settings"), std::string::npos) << bad.error().message;
}

TEST(SettingsFile, ErrorsNameTheFaultyKey) {
    auto r = settings::read_settings_text(R"({"focus":{"workMin":25.0}})");
    ASSERT_FALSE(r.ok());
    // The path joins the outer and inner key with a dot. The value 25.0 is refused for its decimal
    // form, even though it is a whole number.
    EXPECT_NE(r.error().message.find("focus.workMin"), std::string::npos) << r.error().message;
}

// The writers append to the text they are given. The caller supplies both braces, while the comma
// between the two members comes from the writers.
TEST(SettingsFields, MemberWriters) {
    std::string out = "{";
    settings::write_theme_field(out, settings::Theme::Dark);
    settings::write_water_field(out, settings::WaterConfig{});
    out += "}";
    EXPECT_EQ(out, R"({"theme":"dark","water":{"enabled":false,"everyMin":0,"goalMl":2000,"glassMl":250,)"
                   R"("bottleMl":500,"unit":"system","from":540,"to":1260}})");
}

// A second insert for the same pet has to overwrite; std::map::insert, by contrast, would keep the
// old 0.5.
TEST(SettingsFields, InsertReplacesAndKeepsSize) {
    settings::PetScales scales;
    settings::insert_pet_scale(scales, "k", 0.5);
    settings::insert_pet_scale(scales, "k", 1.25);
    EXPECT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales.at("k"), 1.25);
}

// A stand-in for the program's cleaner: drops control characters, trims
// spaces, keeps `limit` bytes (the tests use ASCII).
std::string simple_clean(std::string_view text, std::size_t limit) {
    std::string out;
    // Without the cast, bytes from 0x80 up would count as negative where char is signed, and would
    // be dropped along with the control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
    auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For "  two " the first kept index is 2 and the last is 4, so the length is 4 - 2 + 1 = 3.
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > limit) out.resize(limit);
    // Cutting can leave a space at the end: "one two" limited to 4 bytes is "one ", which this
    // trims to "one".
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

TEST(SettingsStorage, ManagerRecordsAreBroughtIntoRange) {
    struct Case {
        const char* name;
        std::function<void(Settings&)> set;
        std::function<void(const Settings&)> check;
    };
    using S = Settings;
    // Most fields are clamped to the nearest limit, but some follow other rules. Times wrap around
    // the day, so 1500 becomes 1500 - 1440 = 60 and 1440 becomes 0. An every_min of 0 is left
    // alone, while 1 is raised to 15. Refresh 3 becomes 2, and after_min 50 becomes 60 although
    // the accepted 45 is closer.
    const Case cases[] = {
        {"questVolume", [](S& s) { s.quest_volume = 255; }, [](const S& s) { EXPECT_EQ(s.quest_volume, 100); }},
        {"everyMin 0 stays", [](S& s) { s.water.every_min = 0; }, [](const S& s) { EXPECT_EQ(s.water.every_min, 0); }},
        {"everyMin 1", [](S& s) { s.water.every_min = 1; }, [](const S& s) { EXPECT_EQ(s.water.every_min, 15); }},
        {"everyMin 999", [](S& s) { s.water.every_min = 999; }, [](const S& s) { EXPECT_EQ(s.water.every_min, 240); }},
        {"goalMl 100", [](S& s) { s.water.goal_ml = 100; }, [](const S& s) { EXPECT_EQ(s.water.goal_ml, 250u); }},
        {"glassMl huge", [](S& s) { s.water.glass_ml = 9999; }, [](const S& s) { EXPECT_EQ(s.water.glass_ml, 2000u); }},
        {"bottleMl 1", [](S& s) { s.water.bottle_ml = 1; }, [](const S& s) { EXPECT_EQ(s.water.bottle_ml, 50u); }},
        {"from and to wrap", [](S& s) { s.water.from = 1500; s.water.to = 1440; },
         [](const S& s) { EXPECT_EQ(s.water.from, 60); EXPECT_EQ(s.water.to, 0); }},
        {"routine time wraps", [](S& s) { s.morning.time = 1500; }, [](const S& s) { EXPECT_EQ(s.morning.time, 60); }},
        {"workMin 0", [](S& s) { s.focus.work_min = 0; }, [](const S& s) { EXPECT_EQ(s.focus.work_min, 5); }},
        {"breakMin 0", [](S& s) { s.focus.break_min = 0; }, [](const S& s) { EXPECT_EQ(s.focus.break_min, 1); }},
        {"longBreakMin 99", [](S& s) { s.focus.long_break_min = 99; },
         [](const S& s) { EXPECT_EQ(s.focus.long_break_min, 60); }},
        {"longEvery 13", [](S& s) { s.focus.long_every = 13; }, [](const S& s) { EXPECT_EQ(s.focus.long_every, 12); }},
        {"refreshSecs 3", [](S& s) { s.sysmon.refresh_secs = 3; }, [](const S& s) { EXPECT_EQ(s.sysmon.refresh_secs, 2); }},
        {"refreshSecs 5 stays", [](S& s) { s.sysmon.refresh_secs = 5; },
         [](const S& s) { EXPECT_EQ(s.sysmon.refresh_secs, 5); }},
        {"afterMin 50", [](S& s) { s.breaks.after_min = 50; }, [](const S& s) { EXPECT_EQ(s.breaks.after_min, 60); }},
        {"afterMin 45 stays", [](S& s) { s.breaks.after_min = 45; }, [](const S& s) { EXPECT_EQ(s.breaks.after_min, 45); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh default record for each row keeps one row's change from reaching the next.
        Settings s;
        c.set(s);
        settings::normalise_for_storage(s, simple_clean);
        c.check(s);
    }
}

TEST(SettingsStorage, RoutineStepsAreCleanedDedupedAndCapped) {
    Settings s;
    // Of these 13 steps, the two blank ones and the second "one" disappear and the long one is cut
    // to 60 characters. That leaves ten, of which the first eight are kept, so "eight" and "nine"
    // fall off. Dropped steps do not use up a place.
    s.evening.steps = {"one", "", "  ", "two", "one", std::string(70, 'x'), "three", "four",
                       "five", "six", "seven", "eight", "nine"};
    settings::normalise_for_storage(s, simple_clean);
    EXPECT_EQ(s.evening.steps, (std::vector<std::string>{"one", "two", std::string(60, 'x'), "three", "four", "five",
                                                          "six", "seven"}));
}

TEST(SettingsWater, OunceAmountsOnlyWithoutTheWaterKey) {
    EXPECT_FALSE(settings::settings_text_mentions_water(R"({"theme":"dark"})"));
    EXPECT_FALSE(settings::settings_text_mentions_water(R"({"waterfall":1, "water ": 2})"));
    // A quoted "water" counts wherever it appears, even as a step text, while "waterfall" and
    // "water " with a space do not. The answer can therefore be yes for a text that has no water
    // key.
    EXPECT_TRUE(settings::settings_text_mentions_water(R"({"morning":{"steps":["water"]}})"));
    Settings s;
    // This call sees only the record, so it cannot tell whether the saved text mentioned water;
    // that has to be asked separately. It changes the goal from 2000 to 1893 and the glass from
    // 250 to 237, and leaves the bottle at 500.
    settings::apply_ounce_water_amounts(s);
    EXPECT_EQ(s.water.goal_ml, 1893u);
    EXPECT_EQ(s.water.glass_ml, 237u);
    EXPECT_EQ(s.water.bottle_ml, 500u);
}

}  // namespace

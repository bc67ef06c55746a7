/*
 * Checks how the system's locale is worked out from environment variables and then used for the
 * pages and for units. Most tests pass read_system_locale a made-up environment, so the results do
 * not hang on the variables of the machine's user. Number format, measurement and sorting each
 * follow their own variable, with LC_ALL above them and LANG below. The record that comes out is
 * written into the page's JSON and settles units left on "System".
 */
#include "locale/locale.h"

#include <clocale>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

using locale::LocaleInfo;

// The lambda holds its own copy of the map, so it stays valid after this call. A name not in the
// map gives nullopt, which is distinct from a variable set to an empty value.
locale::Environment env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(SystemLocale, InstalledLocales) {
    struct Case {
        const char* lang;
        LocaleInfo expected;
    };
    // The fields are tag, decimal sign, metric, Fahrenheit and the language to sort by. The last
    // is left off where it is empty.
    const Case cases[] = {
        {"en_US.UTF-8", {"en-US", ".", false, true, "en-US"}},
        {"en_GB.UTF-8", {"en-GB", ".", true, false, "en-GB"}},
        {"de_DE.UTF-8", {"de-DE", ",", true, false, "de-DE"}},
        {"C", {"", ".", true, false}},
        {"C.UTF-8", {"", ".", true, false}},
        {"POSIX", {"", ".", true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", c.lang}})), c.expected);
    }
}

TEST(SystemLocale, VariablePrecedence) {
    // LC_ALL overrides everything.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}})),
              (LocaleInfo{"de-DE", ",", true, false, "de-DE"}));
    // Each category follows its own variable, then LANG.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}})),
              (LocaleInfo{"de-DE", ",", false, true, "en-US"}));
    // LC_MEASUREMENT moves only the metric and Fahrenheit fields; the tag and decimal sign stay
    // with LANG.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "en_US.UTF-8"}, {"LC_MEASUREMENT", "en_GB.UTF-8"}})),
              (LocaleInfo{"en-US", ".", true, false, "en-US"}));
    // Names sort by LC_COLLATE, which may name a language where the rest is "C".
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "C.UTF-8"}, {"LC_COLLATE", "pl_PL.UTF-8"}})),
              (LocaleInfo{"", ".", true, false, "pl-PL"}));
    // LC_ALL wins even when it is "C", so the Polish sort order is ignored.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LC_ALL", "C.UTF-8"}, {"LC_COLLATE", "pl_PL.UTF-8"}})), LocaleInfo{});
    // Empty values count as unset.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LC_ALL", ""}, {"LANG", "en_GB.UTF-8"}})),
              (LocaleInfo{"en-GB", ".", true, false, "en-GB"}));
    // Nothing set: the C locale.
    EXPECT_EQ(locale::read_system_locale(env_of({})), LocaleInfo{});
}

TEST(SystemLocale, RegionAndMeasurementAreIndependent) {
    // Puerto Rico: a Fahrenheit region whose locale data measures metrically.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LC_NUMERIC", "en_US.UTF-8"}, {"LC_MEASUREMENT", "es_PR.UTF-8"}})),
              (LocaleInfo{"en-US", ".", true, true}));
    // The region comes from the measurement locale, not the numeric one.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LC_NUMERIC", "en_US.UTF-8"}, {"LC_MEASUREMENT", "de_DE.UTF-8"}})),
              (LocaleInfo{"en-US", ".", true, false}));
    // U.S. Spanish: U.S. measurement, comma-free decimal, Fahrenheit.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "es_US.UTF-8"}})), (LocaleInfo{"es-US", ".", false, true, "es-US"}));
}

TEST(SystemLocale, UnknownLocaleKeepsItsTagAndDefaults) {
    // The tag and Fahrenheit come from the name alone, "xx_US". Metric stays at its default of
    // true, although en_US and es_US give false.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "xx_US.UTF-8"}})), (LocaleInfo{"xx-US", ".", true, true, "xx-US"}));
    // A path is not taken as a locale name, and everything keeps its default.
    EXPECT_EQ(locale::read_system_locale(env_of({{"LANG", "/etc/passwd"}})), LocaleInfo{});
}

TEST(SystemLocale, TagsAndRegions) {
    // Both the encoding after "." and the modifier after "@" are dropped, and "_" becomes "-".
    EXPECT_EQ(locale::tag_from_locale_name("de_DE@euro"), "de-DE");
    EXPECT_EQ(locale::tag_from_locale_name("sr_RS.UTF-8@latin"), "sr-RS");
    EXPECT_EQ(locale::tag_from_locale_name("fr"), "fr");
    EXPECT_EQ(locale::tag_from_locale_name("C.UTF-8"), "");
    for (const char* r : {"US", "BS", "BZ", "KY", "PR", "PW"}) EXPECT_TRUE(locale::is_fahrenheit_region(r)) << r;
    // Only the exact two capital letters match: no lower case, three-letter or numeric codes.
    for (const char* r : {"us", "GB", "USA", "840", ""}) EXPECT_FALSE(locale::is_fahrenheit_region(r)) << r;
}

TEST(SystemLocale, ReadingDoesNotTouchTheGlobalLocale) {
    // A null argument only asks for the current locale. The answer is copied because a later
    // setlocale call may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    (void)locale::read_system_locale(env_of({{"LANG", "de_DE.UTF-8"}}));
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(SystemLocale, OneRecordForEveryThread) {
    // Sized before the threads start, so each writes its own element and no lock is needed. They
    // are joined before the elements are read.
    std::vector<const LocaleInfo*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &locale::system_locale(); });
    for (auto& t : threads) t.join();
    // Compares addresses: every thread must get the same object, not merely an equal one.
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(SystemLocale, PageFormAndUnits) {
    LocaleInfo us{"en-US", ".", false, true};
    // The object is left open on purpose: write_locale_field appends to it and leaves the closing
    // brace to the caller. It puts a comma first here, but none after a bare "{".
    std::string out = R"({"care":{})";
    locale::write_locale_field(out, us);
    EXPECT_EQ(out, R"({"care":{},"locale":{"tag":"en-US","metric":false,"fahrenheit":true,"collation":""})");
    out = "{";
    locale::write_locale_field(out, LocaleInfo{});
    EXPECT_EQ(out, R"({"locale":{"tag":"","metric":true,"fahrenheit":false,"collation":""})");

    using settings::TemperatureUnit;
    using settings::WaterUnit;
    EXPECT_EQ(locale::resolve_water_unit(WaterUnit::System, us), WaterUnit::Ounces);
    EXPECT_EQ(locale::resolve_water_unit(WaterUnit::System, LocaleInfo{}), WaterUnit::Liters);
    // A unit the user picked wins over the locale.
    EXPECT_EQ(locale::resolve_water_unit(WaterUnit::Glasses, us), WaterUnit::Glasses);
    EXPECT_EQ(locale::resolve_temperature_unit(TemperatureUnit::System, us), TemperatureUnit::Fahrenheit);
    // Water follows the metric field and temperature the Fahrenheit field, so this mix gives
    // liters with Fahrenheit.
    LocaleInfo metric_us{"en-US", ".", true, true};
    EXPECT_EQ(locale::resolve_water_unit(WaterUnit::System, metric_us), WaterUnit::Liters);
    EXPECT_EQ(locale::resolve_temperature_unit(TemperatureUnit::System, metric_us), TemperatureUnit::Fahrenheit);
    EXPECT_EQ(locale::resolve_temperature_unit(TemperatureUnit::Celsius, metric_us), TemperatureUnit::Celsius);
}

}  // namespace

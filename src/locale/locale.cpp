/*
 * Works out the user's locale facts from three separately chosen names: LC_NUMERIC gives the tag
 * and decimal separator, LC_COLLATE the sorting language, LC_MEASUREMENT the units. A locale whose
 * data is not installed still gives its tag and region, which are cut from the name; only the
 * separator and the metric flag then keep their defaults. The remaining functions resolve "system"
 * unit choices against that record and write it as JSON for the pages.
 */
#include "locale/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <string_view>

namespace locale {

namespace {

// The locale name in force for a category: LC_ALL, then the category's
// variable, then LANG; empty values count as unset.
std::string locale_name(const Environment& env, const char* category_variable) {
    for (const char* name : {"LC_ALL", category_variable, "LANG"}) {
        auto value = env(name);
        if (value && !value->empty()) return *value;
    }
    return "C";
}

// A name with a slash reads as a path, not a locale name; callers skip that category and leave its
// fields at their defaults.
bool usable_name(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

// The territory of "ll_TT.codeset@modifier", or empty.
std::string territory_of(std::string_view name) {
    // Without "." or "@" the search gives npos and substr keeps the whole name. "en_US.UTF-8" is
    // cut to "en_US" and yields "US"; "C.UTF-8" has no underscore and yields nothing.
    auto end = name.find_first_of(".@");
    std::string_view base = name.substr(0, end);
    auto underscore = base.find('_');
    if (underscore == std::string_view::npos) return {};
    return std::string(base.substr(underscore + 1));
}

// The first UTF-8 character of `s`, or empty.
std::string first_character(std::string_view s) {
    if (s.empty()) return {};
    auto b0 = static_cast<unsigned char>(s[0]);
    // The lead byte gives the length: 0xD9 falls in the two-byte range, 0xE2 in the three-byte
    // one. A stray continuation byte (0x80 to 0xBF) counts as one.
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (len > s.size()) len = 1;
    return std::string(s.substr(0, len));
}

}  // namespace

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::string tag_from_locale_name(std::string_view name) {
    auto end = name.find_first_of(".@");
    std::string_view base = name.substr(0, end);
    if (base.empty() || base == "C" || base == "POSIX") return {};
    std::string tag(base);
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

bool is_fahrenheit_region(std::string_view region) {
    static constexpr std::array<std::string_view, 6> kRegions = {"US", "BS", "BZ", "KY", "PR", "PW"};
    for (auto r : kRegions)
        if (r == region) return true;
    return false;
}

LocaleInfo read_system_locale(const Environment& env) {
    LocaleInfo info;
    const std::string numeric = locale_name(env, "LC_NUMERIC");
    const std::string measurement = locale_name(env, "LC_MEASUREMENT");

    if (usable_name(numeric)) {
        info.tag = tag_from_locale_name(numeric);
        // A separate locale object, which must be freed below. The separator is copied into a
        // string before that, because the text nl_langinfo_l returns belongs to `loc`.
        if (locale_t loc = ::newlocale(LC_NUMERIC_MASK, numeric.c_str(), static_cast<locale_t>(nullptr))) {
            std::string decimal = first_character(::nl_langinfo_l(RADIXCHAR, loc));
            if (!decimal.empty()) info.decimal = decimal;
            ::freelocale(loc);
        }
    }
    if (const std::string collate = locale_name(env, "LC_COLLATE"); usable_name(collate))
        info.collation = tag_from_locale_name(collate);
    if (usable_name(measurement)) {
        info.fahrenheit = is_fahrenheit_region(territory_of(measurement));
        if (locale_t loc = ::newlocale(LC_MEASUREMENT_MASK, measurement.c_str(), static_cast<locale_t>(nullptr))) {
            // 1 is the metric system, 2 the U.S. system.
            const char* system = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
            // The first byte is the number itself, so it is compared with 2 and not with the
            // character '2'.
            if (system && system[0] == 2) info.metric = false;
            ::freelocale(loc);
        }
    }
    return info;
}

const LocaleInfo& system_locale() {
    // Later changes to the environment are not seen, as the record is never rebuilt.
    static const LocaleInfo info = read_system_locale(process_environment());
    return info;
}

json::Value locale_to_value(const LocaleInfo& info) {
    json::Value o = json::Value::object();
    o["tag"] = info.tag;
    o["metric"] = info.metric;
    o["fahrenheit"] = info.fahrenheit;
    o["collation"] = info.collation;
    return o;
}

void write_locale_field(std::string& out, const LocaleInfo& info) {
    // After `{"a":1` a comma is added; after `{`, or in an empty string, none is.
    if (!out.empty() && out.back() != '{') out.push_back(',');
    out += "\"locale\":";
    out += json::write_compact(locale_to_value(info));
}

settings::WaterUnit resolve_water_unit(settings::WaterUnit unit, const LocaleInfo& info) {
    if (unit != settings::WaterUnit::System) return unit;
    return info.metric ? settings::WaterUnit::Liters : settings::WaterUnit::Ounces;
}

settings::TemperatureUnit resolve_temperature_unit(settings::TemperatureUnit unit, const LocaleInfo& info) {
    if (unit != settings::TemperatureUnit::System) return unit;
    return info.fahrenheit ? settings::TemperatureUnit::Fahrenheit : settings::TemperatureUnit::Celsius;
}

}  // namespace locale

// The user's locale, read once per run: its tag (for the pages' number
// formatting), decimal separator (for the back end's own number texts),
// whether it measures in metric units, whether its region shows
// temperatures in degrees Fahrenheit, and the language names sort in.
//
// On Linux the names come from the environment by the usual precedence
// (LC_ALL, then the category's own variable, then LANG) and the facts from
// the installed locale data through newlocale/nl_langinfo_l; the process's
// global locale is never changed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "json/json.h"
#include "settings/settings.h"

namespace locale {

struct LocaleInfo {
    std::string tag;            // language tag such as "en-US"; empty when unknown
    std::string decimal = ".";  // one character (UTF-8)
    bool metric = true;
    bool fahrenheit = false;
    std::string collation;      // language tag of LC_COLLATE; empty for "C" (the root order)
    bool operator==(const LocaleInfo&) const = default;
};

// Reads an environment variable; nullopt when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// Builds the record from `env` (tests inject one).
LocaleInfo read_system_locale(const Environment& env);

// The process-wide record, built on first use from the process environment;
// concurrent first callers wait for the one build.
const LocaleInfo& system_locale();

// True for the regions that show temperatures in degrees Fahrenheit:
// US, BS, BZ, KY, PR, PW (exact, case-sensitive).
bool is_fahrenheit_region(std::string_view region);

// "en_US.UTF-8@euro" -> "en-US"; "C" and "POSIX" (any codeset) -> "".
std::string tag_from_locale_name(std::string_view name);

// {"tag":..,"metric":..,"fahrenheit":..,"collation":..}; the separator stays in the back end.
json::Value locale_to_value(const LocaleInfo& info);
// Appends the member "locale" (a comma first unless the object was just opened).
void write_locale_field(std::string& out, const LocaleInfo& info);

// What the `system` unit choices stand for.
settings::WaterUnit resolve_water_unit(settings::WaterUnit unit, const LocaleInfo& info);
settings::TemperatureUnit resolve_temperature_unit(settings::TemperatureUnit unit, const LocaleInfo& info);

}  // namespace locale

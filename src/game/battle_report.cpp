/*
 * Turns a JSON value into a BattleReport and stops at the first value of the wrong type. The
 * object and array forms share read_kills and read_flawless, so a field obeys the same type rule
 * in both.
 */
#include "game/battle_report.h"

#include <fmt/format.h>

#include "json/fields.h"

namespace game {

namespace {

using json::invalid_type;

base::Result<std::vector<std::string>> read_kills(const json::Value& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const json::Value& e : v) {
        // One element that is not a string fails the whole list. Kinds are not compared with known
        // ones, and repeats stay.
        if (!e.is_string()) return invalid_type(e, "a string");
        out.push_back(e.get<std::string>());
    }
    return out;
}

base::Result<bool> read_flawless(const json::Value& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

}  // namespace

base::Result<BattleReport> read_battle_report(const json::Value& value) {
    BattleReport report;
    if (value.is_null()) return report;
    if (value.is_object()) {
        // A missing key keeps the default, but a key holding null is an error.
        if (auto it = value.find("kills"); it != value.end()) report.kills = TRY(read_kills(*it));
        if (auto it = value.find("flawless"); it != value.end()) report.flawless = TRY(read_flawless(*it));
        return report;
    }
    if (value.is_array()) {
        if (value.size() > 2)
            return base::fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        // An empty array gives the default report; one element sets only the kills.
        if (value.size() > 0) report.kills = TRY(read_kills(value[0]));
        if (value.size() > 1) report.flawless = TRY(read_flawless(value[1]));
        return report;
    }
    return invalid_type(value, "struct BattleReport");
}

}  // namespace game

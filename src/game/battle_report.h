// What the Quest tab reports of a battle it fought: the kinds of the foes
// knocked out, in the order they fell, and whether no hero fell.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace game {

struct BattleReport {
    std::vector<std::string> kills;
    bool flawless = false;
    bool operator==(const BattleReport&) const = default;
};

// The object form ({"kills": [...], "flawless": true}, each key optional,
// other keys ignored) or the positional form (at most two elements). Null
// reads as the default report.
base::Result<BattleReport> read_battle_report(const json::Value& value);

}  // namespace game

// The argument of `game_act`: one small move of the Quest tab, tagged by
// `type`, read strictly from the call's JSON before any lock is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "state/game.h"
#include "json/json.h"

namespace game {

namespace act {

struct EquipItem {
    std::string key;
    std::uint32_t item = 0;
    bool operator==(const EquipItem&) const = default;
};
struct Unequip {
    std::string key;
    state::GearSlot slot = state::GearSlot::Weapon;
    bool operator==(const Unequip&) const = default;
};
struct Sell {
    std::vector<std::uint32_t> items;
    bool operator==(const Sell&) const = default;
};
struct Lock {
    std::uint32_t item = 0;
    bool locked = false;
    bool operator==(const Lock&) const = default;
};
struct ShopBuy {
    std::uint32_t index = 0;
    bool operator==(const ShopBuy&) const = default;
};
struct ShopReroll {
    bool operator==(const ShopReroll&) const = default;
};
struct PickPerk {
    std::string key;
    std::uint32_t row = 0;
    std::uint8_t choice = 0;
    bool operator==(const PickPerk&) const = default;
};
struct SetReserve {
    std::optional<std::string> key;
    bool operator==(const SetReserve&) const = default;
};
struct SetFx {
    std::string key;
    std::optional<std::string> fx;
    bool operator==(const SetFx&) const = default;
};
struct ClaimBounty {
    std::uint32_t id = 0;
    bool operator==(const ClaimBounty&) const = default;
};

}  // namespace act

// In the order of the tags: the order of the name list in the failure for an
// unknown tag and of the fields in the array form.
using GameAction = std::variant<act::EquipItem, act::Unequip, act::Sell, act::Lock, act::ShopBuy, act::ShopReroll,
                                act::PickPerk, act::SetReserve, act::SetFx, act::ClaimBounty>;

// Reads the object form ({"type": "lock", "item": 7, "locked": true}) or the
// array form (["lock", 7, true]). The failure is the reader's own text
// ("missing field `locked`"); the command layer wraps it.
base::Result<GameAction> parse_game_action(const json::Value& value);

}  // namespace game

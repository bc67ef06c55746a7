// The Quest game's parts of the application state: the game record kept in
// game.json, its nested records, and their JSON forms. The rules that change
// the game live in src/game; this is the data and its file form.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace state {

// --- enumerations -------------------------------------------------------------
// Held as one byte; the declaration order indexes every table keyed by them.

enum class GearSlot : std::uint8_t { Weapon, Helmet, Armor, Pants, Gloves, Boots, Necklace, Ring };
enum class Rarity : std::uint8_t { Common, Uncommon, Rare, Epic, Legendary };
enum class ItemEffect : std::uint8_t { Burn, Leech, Chill, Stun };

inline constexpr std::size_t kGearSlots = 8;
inline constexpr std::size_t kRarities = 5;
inline constexpr std::size_t kItemEffects = 4;

inline constexpr std::array<std::string_view, kGearSlots> kGearSlotNames = {
    "weapon", "helmet", "armor", "pants", "gloves", "boots", "necklace", "ring"};
inline constexpr std::array<std::string_view, kRarities> kRarityNames = {"common", "uncommon", "rare", "epic",
                                                                         "legendary"};
inline constexpr std::array<std::string_view, kItemEffects> kItemEffectNames = {"burn", "leech", "chill", "stun"};

std::string_view name_of(GearSlot slot);
std::string_view name_of(Rarity rarity);
std::string_view name_of(ItemEffect effect);
std::optional<GearSlot> gear_slot_named(std::string_view name);
std::optional<Rarity> rarity_named(std::string_view name);
std::optional<ItemEffect> item_effect_named(std::string_view name);

// --- records --------------------------------------------------------------------

// One piece of hero gear. An item is at any time in the bag, in one hero's
// gear or on one shop shelf.
struct Item {
    std::uint32_t id = 0;  // unique within the save, taken from next_item
    GearSlot slot = GearSlot::Weapon;
    Rarity rarity = Rarity::Common;
    std::uint32_t ilvl = 0;   // item level
    std::uint8_t base = 0;    // look seed
    std::uint8_t quality = 0; // 0..100 when rolled
    std::optional<ItemEffect> effect;
    bool locked = false;
    bool operator==(const Item&) const = default;
};

// The eight gear slots, weapon to ring; an empty slot holds nothing.
struct Gear {
    std::array<std::optional<Item>, kGearSlots> slots;
    std::optional<Item>& operator[](GearSlot s) { return slots[static_cast<std::size_t>(s)]; }
    const std::optional<Item>& operator[](GearSlot s) const { return slots[static_cast<std::size_t>(s)]; }
    bool operator==(const Gear&) const = default;
};

// One pet's hero. The default value is a new hero.
struct Hero {
    std::uint32_t level = 1;
    std::uint32_t tier = 0;
    std::array<std::uint32_t, 4> train{};  // HP, ATK, DEF, SPD
    std::optional<std::string> hat;
    Gear gear;
    std::array<std::uint8_t, 4> perks{};  // 0: nothing picked; 1 or 2: the option
    std::optional<std::string> fx;        // hit effect id ("splash")
    bool operator==(const Hero&) const = default;
};

// Idle earnings not yet shown on the Quest tab.
struct Away {
    double gold = 0;
    double minutes = 0;
    std::uint32_t treasures = 0;
    double treasure_gold = 0;
    bool operator==(const Away&) const = default;
};

struct ShopOffer {
    Item item;
    double price = 0;
    bool operator==(const ShopOffer&) const = default;
};

struct ShopState {
    std::vector<std::optional<ShopOffer>> stock;  // a bought place stays, empty
    std::uint64_t refreshed_at = 0;               // Unix seconds of the last timed restock
    std::uint32_t rerolls = 0;                    // early restocks since then
    bool operator==(const ShopState&) const = default;
};

struct TaskWins {
    bool operator==(const TaskWins&) const = default;
};
struct TaskBosses {
    bool operator==(const TaskBosses&) const = default;
};
struct TaskKills {
    std::string kind;
    bool operator==(const TaskKills&) const = default;
};
struct TaskFlawless {
    bool operator==(const TaskFlawless&) const = default;
};
struct TaskReach {
    std::uint32_t stage = 0;
    bool operator==(const TaskReach&) const = default;
};
// Tagged by "type": "wins", "bosses", "kills", "flawless", "reach".
using Task = std::variant<TaskWins, TaskBosses, TaskKills, TaskFlawless, TaskReach>;
inline constexpr std::array<std::string_view, 5> kTaskNames = {"wins", "bosses", "kills", "flawless", "reach"};

struct Bounty {
    std::uint32_t id = 0;
    Task task;
    std::uint32_t goal = 0;
    std::uint32_t progress = 0;
    double gold = 0;  // a factor of the stage reward, not gold
    std::uint32_t xp = 0;
    std::optional<Rarity> item;  // rarity of an item paid as well
    bool operator==(const Bounty&) const = default;
};

// The whole Quest game: the content of game.json.
struct GameState {
    std::uint32_t version = 3;
    double gold = 1000;
    std::map<std::string, Hero, std::less<>> heroes;  // by pet key; only changed heroes
    std::uint32_t cleared = 0;
    std::uint32_t record = 0;
    std::uint32_t tower_best = 0;  // read from old saves for their migration; never written
    std::vector<std::string> hats;
    std::vector<std::string> party;
    std::optional<std::string> reserve;
    std::uint32_t won = 0;
    std::uint32_t lost = 0;
    std::uint32_t stars = 0;
    std::uint32_t rebirths = 0;
    std::uint64_t replays = 0;
    Away away;
    std::uint32_t xp = 0;
    std::map<std::string, std::uint32_t, std::less<>> book;  // monster kind -> kills, bytewise order
    std::vector<std::string> recent_kinds;
    std::uint32_t flawless = 0;
    std::uint64_t salt = 0;
    std::uint64_t rolls = 0;
    std::vector<Item> bag;
    std::uint32_t next_item = 0;
    ShopState shop;
    std::vector<Bounty> bounties;
    std::uint32_t next_bounty = 0;
    bool operator==(const GameState&) const = default;
};

// The game lock guards the state and its memory-only revision counter,
// which every save raises by one.
struct Game {
    GameState state;
    std::uint32_t rev = 0;
};

// A treasure waiting on one pet window.
struct TreasureOffer {
    double amount = 0;
    std::chrono::steady_clock::time_point offered_at{};
};
using TreasureOffers = std::map<std::string, TreasureOffer, std::less<>>;  // by window label

// --- JSON forms -------------------------------------------------------------------
// One value form serves the compact text sent to the pages and the pretty
// text of game.json: every member is written, an absent value as null.

json::Value rarity_value(Rarity rarity);
json::Value item_value(const Item& item);
json::Value optional_item_value(const std::optional<Item>& item);
json::Value gear_value(const Gear& gear);
json::Value hero_value(const Hero& hero);
json::Value away_value(const Away& away);
json::Value task_value(const Task& task);
json::Value bounty_value(const Bounty& bounty);
json::Value shop_offer_value(const ShopOffer& offer);
json::Value shop_value(const ShopState& shop);
json::Value game_state_value(const GameState& game);

// The text of game.json: pretty, two-space indent, no newline at the end.
std::string game_state_pretty(const GameState& game);

// The reader of game.json: a missing key takes its default, a key the record
// does not have is skipped; a value of the wrong kind, a number out of range,
// a key given twice in one record or anything after the value fails the read.
base::Result<GameState> read_game_state(std::string_view text);
inline base::Result<GameState> parse_game_state(std::string_view text) { return read_game_state(text); }

// Readers of single records, for tests and for the game's own arguments.
base::Result<Item> read_item(const json::Value& v);
base::Result<Bounty> read_bounty(const json::Value& v);
base::Result<ShopState> read_shop_state(const json::Value& v);
base::Result<Hero> read_hero(const json::Value& v);

}  // namespace state

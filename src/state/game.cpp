/*
 * Converts the game's state to JSON and back, for the save text and for single records such as
 * items, heroes and bounties. Writing builds objects record by record, and the game state's own
 * form holds its amounts to finite numbers. Reading starts at read_game_state, which parses the
 * text and hands the root to read_record; that matches keys or positions to small reader functions
 * which write into the record being built. The first failure ends the read, so no half-filled
 * state is returned. A record's keys stand in its writer, its reader and game_shape, and the three
 * must be kept in step.
 */
#include "state/game.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>

#include "json/fields.h"
#include "json/shape.h"

namespace state {

namespace {

// The position in `names` becomes the enumeration's value, so the names must stand in the order of
// the values. The match is exact, letter case included. read_task passes std::size_t for E to get
// the bare position.
template <typename E, std::size_t N>
std::optional<E> named(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// game.json must read back: a number that is not finite would be written as
// null, which no number field takes, and the whole save would be lost at the
// next start. Such a value is held to the nearest finite one instead.
double stored(double d, bool for_file) {
    if (!for_file || std::isfinite(d)) return d;
    // NaN has to be caught first: it compares false with 0 and would otherwise end up as the
    // lowest double. Infinity becomes the largest double and minus infinity the lowest.
    if (std::isnan(d)) return 0.0;
    return d > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
}

// The `_json` helpers serve two uses. With `for_file` set, their doubles go through the finite
// limit of stored(); without it they are passed on unchanged.
json::Value away_json(const Away& away, bool for_file) {
    json::Value o = json::Value::object();
    o["gold"] = stored(away.gold, for_file);
    o["minutes"] = stored(away.minutes, for_file);
    o["treasures"] = away.treasures;
    o["treasureGold"] = stored(away.treasure_gold, for_file);
    return o;
}

json::Value bounty_json(const Bounty& b, bool for_file) {
    json::Value o = json::Value::object();
    o["id"] = b.id;
    o["task"] = task_value(b.task);
    o["goal"] = b.goal;
    o["progress"] = b.progress;
    o["gold"] = stored(b.gold, for_file);
    o["xp"] = b.xp;
    // A bounty without an item writes null instead of leaving the key out, and read_bounty turns
    // null back into no item.
    o["item"] = b.item ? rarity_value(*b.item) : json::Value(nullptr);
    return o;
}

json::Value offer_json(const ShopOffer& offer, bool for_file) {
    json::Value o = json::Value::object();
    o["item"] = item_value(offer.item);
    o["price"] = stored(offer.price, for_file);
    return o;
}

json::Value shop_json(const ShopState& shop, bool for_file) {
    json::Value o = json::Value::object();
    json::Value stock = json::Value::array();
    // An empty place is written as null, so the places after it keep their positions when the
    // stock is read back.
    for (const auto& place : shop.stock) stock.push_back(place ? offer_json(*place, for_file) : json::Value(nullptr));
    o["stock"] = std::move(stock);
    o["refreshedAt"] = shop.refreshed_at;
    o["rerolls"] = shop.rerolls;
    return o;
}

}  // namespace

// The remainder keeps the index inside the name table even for a value outside the enumeration: a
// value equal to kGearSlots wraps round to the first name. The two functions below do the same
// with their own counts.
std::string_view name_of(GearSlot slot) { return kGearSlotNames[static_cast<std::size_t>(slot) % kGearSlots]; }
std::string_view name_of(Rarity rarity) { return kRarityNames[static_cast<std::size_t>(rarity) % kRarities]; }
std::string_view name_of(ItemEffect effect) { return kItemEffectNames[static_cast<std::size_t>(effect) % kItemEffects]; }
std::optional<GearSlot> gear_slot_named(std::string_view name) { return named<GearSlot>(kGearSlotNames, name); }
std::optional<Rarity> rarity_named(std::string_view name) { return named<Rarity>(kRarityNames, name); }
std::optional<ItemEffect> item_effect_named(std::string_view name) { return named<ItemEffect>(kItemEffectNames, name); }

// --- JSON forms -------------------------------------------------------------------

json::Value rarity_value(Rarity rarity) { return json::Value(std::string(name_of(rarity))); }

// This form is used for bag items, worn gear and shop offers alike, so a change here reaches all
// three. `effect` is null when the item has none; `base` and `quality` are widened to 32 bits
// before they go in.
json::Value item_value(const Item& item) {
    json::Value o = json::Value::object();
    o["id"] = item.id;
    o["slot"] = std::string(name_of(item.slot));
    o["rarity"] = rarity_value(item.rarity);
    o["ilvl"] = item.ilvl;
    o["base"] = static_cast<std::uint32_t>(item.base);
    o["quality"] = static_cast<std::uint32_t>(item.quality);
    o["effect"] = item.effect ? json::Value(std::string(name_of(*item.effect))) : json::Value(nullptr);
    o["locked"] = item.locked;
    return o;
}

json::Value optional_item_value(const std::optional<Item>& item) { return item ? item_value(*item) : json::Value(nullptr); }

json::Value gear_value(const Gear& gear) {
    json::Value o = json::Value::object();
    // Each slot gets a key, with null for an empty one. The keys come from kGearSlotNames, while
    // read_gear spells them out beside the indexes 0 to 7; changing the order or a name in one
    // place alone would put gear in the wrong slot or lose it.
    for (std::size_t i = 0; i < kGearSlots; ++i) o[std::string(kGearSlotNames[i])] = optional_item_value(gear.slots[i]);
    return o;
}

// `train` and `perks` are written as arrays with one number per element, and read_hero takes them
// back only at their exact length.
json::Value hero_value(const Hero& hero) {
    json::Value o = json::Value::object();
    o["level"] = hero.level;
    o["tier"] = hero.tier;
    o["train"] = json::Value::array();
    for (auto t : hero.train) o["train"].push_back(t);
    o["hat"] = json::optional_string(hero.hat);
    o["gear"] = gear_value(hero.gear);
    o["perks"] = json::Value::array();
    for (auto p : hero.perks) o["perks"].push_back(static_cast<std::uint32_t>(p));
    o["fx"] = json::optional_string(hero.fx);
    return o;
}

// Leaves amounts that are not finite as they are, unlike the copy of the same record inside
// game_state_value.
json::Value away_value(const Away& away) { return away_json(away, false); }

json::Value task_value(const Task& task) {
    json::Value o = json::Value::object();
    // The variant's index picks the name, so the alternatives of Task and the entries of
    // kTaskNames must share one order. read_task relies on the same order in its switch. Only a
    // kills or a reach task carries a second key.
    o["type"] = std::string(kTaskNames[task.index()]);
    if (const auto* kills = std::get_if<TaskKills>(&task)) o["kind"] = kills->kind;
    if (const auto* reach = std::get_if<TaskReach>(&task)) o["stage"] = reach->stage;
    return o;
}

json::Value bounty_value(const Bounty& bounty) { return bounty_json(bounty, false); }
json::Value shop_offer_value(const ShopOffer& offer) { return offer_json(offer, false); }
json::Value shop_value(const ShopState& shop) { return shop_json(shop, false); }

// The form that goes into the save, so the records that hold doubles are built here with
// `for_file` set. Heroes and the book become objects keyed by name, and the lists keep their
// order. The `towerBest` key, which read_game_state accepts, is not among the keys written.
json::Value game_state_value(const GameState& g) {
    json::Value o = json::Value::object();
    o["version"] = g.version;
    o["gold"] = stored(g.gold, true);
    o["heroes"] = json::Value::object();
    for (const auto& [key, hero] : g.heroes) o["heroes"][key] = hero_value(hero);
    o["cleared"] = g.cleared;
    o["record"] = g.record;
    o["hats"] = json::string_list(g.hats);
    o["party"] = json::string_list(g.party);
    o["reserve"] = json::optional_string(g.reserve);
    o["won"] = g.won;
    o["lost"] = g.lost;
    o["stars"] = g.stars;
    o["rebirths"] = g.rebirths;
    o["replays"] = g.replays;
    o["away"] = away_json(g.away, true);
    o["xp"] = g.xp;
    o["book"] = json::Value::object();
    for (const auto& [kind, kills] : g.book) o["book"][kind] = kills;
    o["recentKinds"] = json::string_list(g.recent_kinds);
    o["flawless"] = g.flawless;
    o["salt"] = g.salt;
    o["rolls"] = g.rolls;
    o["bag"] = json::Value::array();
    for (const auto& item : g.bag) o["bag"].push_back(item_value(item));
    o["nextItem"] = g.next_item;
    o["shop"] = shop_json(g.shop, true);
    o["bounties"] = json::Value::array();
    for (const auto& b : g.bounties) o["bounties"].push_back(bounty_json(b, true));
    o["nextBounty"] = g.next_bounty;
    return o;
}

std::string game_state_pretty(const GameState& game) { return json::write_pretty(game_state_value(game)); }

// --- reading ----------------------------------------------------------------------

namespace {

using base::Status;

// Describes a value for an error message by its type and, for simple values, its content: true
// gives "boolean `true`", while an array gives just "sequence" so that a large one cannot flood
// the message.
std::string found(const json::Value& v) {
    using T = json::Value::value_t;
    switch (v.type()) {
        case T::null: return "null";
        case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case T::number_float: {
            std::string s;
            json::append_number(s, v.get<double>());
            return "floating point `" + s + "`";
        }
        case T::string: return "string " + json::write_compact(v);
        case T::array: return "sequence";
        case T::object: return "map";
        default: return "value";
    }
}

// Combines the description with what the reader wanted. A boolean given to read_u32 yields
// "invalid type: boolean `true`, expected u32".
base::Unexpected<base::Error> invalid_type(const json::Value& v, std::string_view expected) {
    return base::fail("invalid type: " + found(v) + ", expected " + std::string(expected));
}

// Checks the range before narrowing, so a number that is too large fails and never wraps. For an
// 8-bit target, 255 passes and 300 gives "invalid value: 300, expected u8". A fraction or a float
// such as 2.0 is refused as a wrong type.
template <typename UInt>
base::Result<UInt> read_uint(const json::Value& v, std::string_view expected) {
    if (v.is_number_unsigned()) {
        const std::uint64_t n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<UInt>::max())
            return base::fail("invalid value: " + std::to_string(n) + ", expected " + std::string(expected));
        return static_cast<UInt>(n);
    }
    // A number held as a signed integer ends here whatever its sign. Parsed JSON holds negative
    // numbers this way, but a value built in code from a plain int would be refused too, even when
    // it is positive.
    if (v.is_number_integer())
        return base::fail("invalid value: " + std::to_string(v.get<std::int64_t>()) + ", expected " + std::string(expected));
    return invalid_type(v, expected);
}

base::Result<std::uint32_t> read_u32(const json::Value& v) { return read_uint<std::uint32_t>(v, "u32"); }

// Takes integers as well as fractions, so a gold of 5 reads as 5.0. Null is refused, which is why
// the save must not contain one in a number's place.
base::Result<double> read_f64(const json::Value& v) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

base::Result<bool> read_bool(const json::Value& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

base::Result<std::string> read_string(const json::Value& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

// Null means no string. An empty string is still a string and comes back as a present, empty
// value.
base::Result<std::optional<std::string>> read_optional_string(const json::Value& v) {
    if (v.is_null()) return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_string(v)));
}

// One element of the wrong type fails the whole list; nothing is skipped or replaced.
base::Result<std::vector<std::string>> read_string_list(const json::Value& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(TRY(read_string(e)));
    return out;
}

// One member of a record: its key, its reader, and whether it may be left out.
struct Field {
    std::string_view key;
    // Writes what it reads straight into the record through a captured reference, so a Field must
    // not outlive the record it was made for.
    std::function<Status(const json::Value&)> read;
    bool optional = true;
};

// Reads a record in its object form (keys in any order, unknown keys
// skipped) or its array form (values in declaration order).
Status read_record(const json::Value& v, std::string_view what, std::initializer_list<Field> fields,
                   std::string_view counted = {}) {
    // In the object form the readers run in the order of the object's keys, not of the fields, so
    // no reader may depend on another having run. A key that is present with null still goes to
    // its reader; null does not count as left out.
    if (v.is_object()) {
        // Marks fields by their position in the list. An initializer_list has no index, so `i` is
        // counted alongside the loops.
        std::vector<bool> seen(fields.size(), false);
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::size_t i = 0;
            for (const Field& f : fields) {
                if (f.key == it.key()) {
                    TRY_STATUS(f.read(it.value()));
                    seen[i] = true;
                    // Leaving before `++i` keeps `i` on the matched field. An unknown key runs
                    // through the whole list and marks nothing.
                    break;
                }
                ++i;
            }
        }
        std::size_t i = 0;
        for (const Field& f : fields) {
            // Runs after the whole object has been walked, since a required key may come last. An
            // optional field that was not seen keeps the value the record was created with.
            if (!seen[i] && !f.optional) return base::fail("missing field `" + std::string(f.key) + "`");
            ++i;
        }
        return {};
    }
    if (v.is_array()) {
        // A longer array fails, but a shorter one passes when the fields it lacks are optional. An
        // item has eight fields with the last two optional: six elements are enough, while five
        // fail with "invalid length 5, expected struct Item with 8 elements".
        if (v.size() > fields.size()) return base::fail("trailing characters");
        std::size_t i = 0;
        for (const Field& f : fields) {
            if (i < v.size()) {
                TRY_STATUS(f.read(v[i]));
            } else if (!f.optional) {
                return base::fail("invalid length " + std::to_string(v.size()) + ", expected " +
                                  std::string(counted.empty() ? what : counted));
            }
            ++i;
        }
        return {};
    }
    return invalid_type(v, what);
}

// A name of an enumeration: the string, or {"name": null}.
template <typename E, std::size_t N>
base::Result<E> read_name(const json::Value& v, const std::array<std::string_view, N>& names) {
    std::string name;
    if (v.is_string()) {
        name = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1) {
        // The object form has exactly one key, the name itself, and its value must be null. A name
        // paired with a number fails, because these names carry no data.
        if (!v.begin().value().is_null()) return invalid_type(v.begin().value(), "unit");
        name = v.begin().key();
    } else {
        return base::fail("expected value");
    }
    if (auto e = named<E>(names, name)) return *e;
    std::string list;
    // Lists the accepted names in backticks, with a comma before each but the first, so the error
    // shows what would have been valid.
    for (std::size_t i = 0; i < N; ++i) list += (i ? ", `" : "`") + std::string(names[i]) + "`";
    return base::fail("unknown variant `" + name + "`, expected one of " + list);
}

// Makes a field reader for an unsigned member. It keeps a reference to `out`, which must stay
// alive until read_record returns. A failed read returns before the assignment, so the member
// keeps its earlier value.
template <typename UInt>
std::function<Status(const json::Value&)> into(UInt& out) {
    return [&out](const json::Value& v) -> Status {
        // The width of the target picks both the range limit and the name in the error message; a
        // width other than one or four bytes is reported as u64.
        out = TRY(read_uint<UInt>(v, sizeof(UInt) == 1 ? "u8" : sizeof(UInt) == 4 ? "u32" : "u64"));
        return {};
    };
}

// Chosen for double members, because a plain function wins over a template that fits equally well.
// Without it a double would go to the unsigned reader above.
std::function<Status(const json::Value&)> into(double& out) {
    return [&out](const json::Value& v) -> Status {
        out = TRY(read_f64(v));
        return {};
    };
}

// The checks use N, but the messages speak of 4, so this fits arrays of four elements. The length
// must match exactly: unlike a record, a short array is not filled up with defaults. A failure
// part way leaves the first elements overwritten, which is harmless for read_hero because it drops
// the hero then.
template <std::size_t N, typename UInt>
Status read_four(const json::Value& v, std::array<UInt, N>& out) {
    if (!v.is_array()) return invalid_type(v, "an array of length 4");
    if (v.size() < N) return base::fail("invalid length " + std::to_string(v.size()) + ", expected an array of length 4");
    if (v.size() > N) return base::fail("trailing characters");
    for (std::size_t i = 0; i < N; ++i) out[i] = TRY(read_uint<UInt>(v[i], sizeof(UInt) == 1 ? "u8" : "u32"));
    return {};
}

// Works in two steps: first find the type and collect what else is there, then build the task from
// it. The steps are apart because in an object the type may come after the field that belongs to
// it. The collected pointers refer into `v` and are used only within this call.
base::Result<Task> read_task(const json::Value& v) {
    std::optional<std::size_t> type;
    std::vector<std::pair<std::string, const json::Value*>> held;
    std::vector<const json::Value*> rest;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() == "type") {
                if (!it.value().is_string()) return invalid_type(it.value(), "variant identifier");
                type = static_cast<std::size_t>(TRY((read_name<std::size_t>(it.value(), kTaskNames))));
            } else {
                // Other keys are kept without judging them, as the type may not be known yet.
                // Those that the task does not use are ignored later.
                held.emplace_back(it.key(), &it.value());
            }
        }
    } else if (v.is_array()) {
        if (v.empty()) return base::fail("missing field `type`");
        if (!v[0].is_string()) return invalid_type(v[0], "variant identifier");
        type = static_cast<std::size_t>(TRY((read_name<std::size_t>(v[0], kTaskNames))));
        // What follows the type in the array. An array of two elements leaves one here, which is
        // what a kills or reach task needs.
        for (std::size_t i = 1; i < v.size(); ++i) rest.push_back(&v[i]);
    } else {
        return invalid_type(v, "internally tagged enum Task");
    }
    // Reached without a type only from an object, since the array branch has already failed or set
    // it.
    if (!type) return base::fail("missing field `type`");
    // The one field of a kills or reach task, from the object or the array.
    auto field = [&](std::string_view key, std::string_view counted) -> base::Result<const json::Value*> {
        // The array form goes by count alone and ignores `key`: exactly one element must follow
        // the type. The object form looks for the key and accepts extra ones.
        if (v.is_array()) {
            if (rest.empty()) return base::fail("invalid length 0, expected " + std::string(counted));
            if (rest.size() > 1) return base::fail("invalid length " + std::to_string(rest.size()) + ", expected " + std::string(counted));
            return rest[0];
        }
        for (const auto& [k, value] : held)
            if (k == key) return value;
        return base::fail("missing field `" + std::string(key) + "`");
    };
    // The cases are positions in kTaskNames, so a name added or moved there needs a matching
    // change here. Positions above 3 are all read as a reach task.
    switch (*type) {
        case 0:
        case 1:
        case 3:
            // `rest` is filled only from an array, so extra elements are refused there, while
            // extra keys beside the type in an object pass.
            if (!rest.empty()) return base::fail("invalid length " + std::to_string(rest.size()) + ", expected 0 elements");
            if (*type == 0) return Task{TaskWins{}};
            if (*type == 1) return Task{TaskBosses{}};
            return Task{TaskFlawless{}};
        case 2: {
            const json::Value* kind = TRY(field("kind", "struct variant Task::Kills with 1 element"));
            return Task{TaskKills{TRY(read_string(*kind))}};
        }
        default: {
            const json::Value* stage = TRY(field("stage", "struct variant Task::Reach with 1 element"));
            return Task{TaskReach{TRY(read_u32(*stage))}};
        }
    }
}

// Null is an empty slot; anything else must be a complete item, or the read fails.
base::Result<std::optional<Item>> read_optional_item(const json::Value& v) {
    if (v.is_null()) return std::optional<Item>();
    return std::optional<Item>(TRY(read_item(v)));
}

base::Result<Gear> read_gear(const json::Value& v) {
    Gear gear;
    // Makes the reader for one slot. The index is captured by value because the reader runs later,
    // inside read_record, when this call's `i` is gone; the gear is captured by reference so that
    // the result lands in it.
    auto slot = [&gear](std::size_t i) {
        return [&gear, i](const json::Value& value) -> Status {
            gear.slots[i] = TRY(read_optional_item(value));
            return {};
        };
    };
    TRY_STATUS(read_record(v, "struct Gear",
                           {{"weapon", slot(0)}, {"helmet", slot(1)}, {"armor", slot(2)}, {"pants", slot(3)},
                            {"gloves", slot(4)}, {"boots", slot(5)}, {"necklace", slot(6)}, {"ring", slot(7)}}));
    return gear;
}

// Each field may be left out, so an empty object reads as a default Away.
base::Result<Away> read_away(const json::Value& v) {
    Away a;
    TRY_STATUS(read_record(v, "struct Away",
                           {{"gold", into(a.gold)},
                            {"minutes", into(a.minutes)},
                            {"treasures", into(a.treasures)},
                            {"treasureGold", into(a.treasure_gold)}}));
    return a;
}

// Both fields are required in either form: an offer without a price fails, and so does the shop
// that holds it. An empty place in the stock is handled by read_shop_state and never gets here.
base::Result<ShopOffer> read_shop_offer(const json::Value& v) {
    ShopOffer offer;
    TRY_STATUS(read_record(v, "struct ShopOffer",
                           {{"item",
                             [&](const json::Value& x) -> Status {
                                 offer.item = TRY(read_item(x));
                                 return {};
                             },
                             false},
                            {"price", into(offer.price), false}},
                           "struct ShopOffer with 2 elements"));
    return offer;
}

}  // namespace

// The first six fields are required, while `effect` and `locked` may be missing and then keep
// their defaults. Used for the bag, for gear and for shop offers, so a stricter rule here can make
// any save that holds such an item unreadable.
base::Result<Item> read_item(const json::Value& v) {
    Item item;
    TRY_STATUS(read_record(
        v, "struct Item",
        {{"id", into(item.id), false},
         {"slot",
          [&](const json::Value& x) -> Status {
              item.slot = TRY((read_name<GearSlot>(x, kGearSlotNames)));
              return {};
          },
          false},
         {"rarity",
          [&](const json::Value& x) -> Status {
              item.rarity = TRY((read_name<Rarity>(x, kRarityNames)));
              return {};
          },
          false},
         {"ilvl", into(item.ilvl), false},
         {"base", into(item.base), false},
         {"quality", into(item.quality), false},
         {"effect",
          [&](const json::Value& x) -> Status {
              // Null and a missing key both mean no effect; an unknown effect name is an error and
              // is not dropped.
              if (x.is_null()) {
                  item.effect.reset();
              } else {
                  item.effect = TRY((read_name<ItemEffect>(x, kItemEffectNames)));
              }
              return {};
          }},
         {"locked", [&](const json::Value& x) -> Status {
              item.locked = TRY(read_bool(x));
              return {};
          }}},
        "struct Item with 8 elements"));
    return item;
}

base::Result<ShopState> read_shop_state(const json::Value& v) {
    ShopState shop;
    TRY_STATUS(read_record(v, "struct ShopState",
                           {{"stock",
                             [&](const json::Value& x) -> Status {
                                 if (!x.is_array()) return invalid_type(x, "a sequence");
                                 // Starts from an empty list so that it holds just the places
                                 // read. Null adds an empty place instead of being skipped, which
                                 // keeps the others at their positions.
                                 shop.stock.clear();
                                 for (const auto& place : x) {
                                     if (place.is_null()) {
                                         shop.stock.emplace_back();
                                     } else {
                                         shop.stock.emplace_back(TRY(read_shop_offer(place)));
                                     }
                                 }
                                 return {};
                             }},
                            {"refreshedAt", into(shop.refreshed_at)},
                            {"rerolls", into(shop.rerolls)}}));
    return shop;
}

// An object may leave out "item" and then has none. An array of six elements fails with "invalid
// length 6, expected struct Bounty with 7 elements"; with null as the seventh it passes.
base::Result<Bounty> read_bounty(const json::Value& v) {
    Bounty b;
    // In the array form every element is required, "item" included.
    const bool array_form = v.is_array();
    TRY_STATUS(read_record(v, "struct Bounty",
                           {{"id", into(b.id), false},
                            {"task",
                             [&](const json::Value& x) -> Status {
                                 b.task = TRY(read_task(x));
                                 return {};
                             },
                             false},
                            {"goal", into(b.goal), false},
                            {"progress", into(b.progress), false},
                            {"gold", into(b.gold), false},
                            {"xp", into(b.xp), false},
                            {"item",
                             [&](const json::Value& x) -> Status {
                                 if (x.is_null()) {
                                     b.item.reset();
                                 } else {
                                     b.item = TRY((read_name<Rarity>(x, kRarityNames)));
                                 }
                                 return {};
                             },
                             !array_form}},
                           "struct Bounty with 7 elements"));
    return b;
}

// No field is required, so a hero saved with fewer keys gets defaults for the rest. If `train` or
// `perks` is present, though, it must have its full length, or the hero and the whole save fail to
// read.
base::Result<Hero> read_hero(const json::Value& v) {
    Hero h;
    TRY_STATUS(read_record(v, "struct Hero",
                           {{"level", into(h.level)},
                            {"tier", into(h.tier)},
                            {"train", [&](const json::Value& x) { return read_four(x, h.train); }},
                            {"hat",
                             [&](const json::Value& x) -> Status {
                                 h.hat = TRY(read_optional_string(x));
                                 return {};
                             }},
                            {"gear",
                             [&](const json::Value& x) -> Status {
                                 h.gear = TRY(read_gear(x));
                                 return {};
                             }},
                            {"perks", [&](const json::Value& x) { return read_four(x, h.perks); }},
                            {"fx", [&](const json::Value& x) -> Status {
                                 h.fx = TRY(read_optional_string(x));
                                 return {};
                             }}}));
    return h;
}

namespace {

// The records of game.json with their keys in declaration order.
const json::Shape& game_shape() {
    using json::Shape;
    // The shapes are built once, on the first call, and refer to each other by address. They are
    // therefore static, and a shape must stand above those that use it. A key added to a reader
    // belongs here as well, since repeats are judged by this table.
    static const Shape item = Shape::record(
        {{"id"}, {"slot"}, {"rarity"}, {"ilvl"}, {"base"}, {"quality"}, {"effect"}, {"locked"}});
    static const Shape gear = Shape::record({{"weapon", &item}, {"helmet", &item}, {"armor", &item}, {"pants", &item},
                                            {"gloves", &item}, {"boots", &item}, {"necklace", &item}, {"ring", &item}});
    static const Shape hero =
        Shape::record({{"level"}, {"tier"}, {"train"}, {"hat"}, {"gear", &gear}, {"perks"}, {"fx"}});
    static const Shape heroes = Shape::map(&hero);
    static const Shape away = Shape::record({{"gold"}, {"minutes"}, {"treasures"}, {"treasureGold"}});
    // A map without an inner shape, because its values are plain kill counts; heroes, by contrast,
    // are a map whose values are records with keys of their own.
    static const Shape book = Shape::map();
    static const Shape bag = Shape::list(&item);
    static const Shape offer = Shape::record({{"item", &item}, {"price"}});
    static const Shape stock = Shape::list(&offer);
    static const Shape shop = Shape::record({{"stock", &stock}, {"refreshedAt"}, {"rerolls"}});
    static const Shape task = Shape::record({{"type"}, {"kind"}, {"stage"}});
    static const Shape bounty =
        Shape::record({{"id"}, {"task", &task}, {"goal"}, {"progress"}, {"gold"}, {"xp"}, {"item"}});
    static const Shape bounties = Shape::list(&bounty);
    static const Shape game = Shape::record(
        {{"version"}, {"gold"},  {"heroes", &heroes}, {"cleared"},   {"record"},   {"towerBest"}, {"hats"},
         {"party"},   {"reserve"}, {"won"},          {"lost"},      {"stars"},    {"rebirths"},  {"replays"},
         {"away", &away}, {"xp"}, {"book", &book},   {"recentKinds"}, {"flawless"}, {"salt"},     {"rolls"},
         {"bag", &bag}, {"nextItem"}, {"shop", &shop}, {"bounties", &bounties}, {"nextBounty"}});
    return game;
}

}  // namespace

base::Result<GameState> read_game_state(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    // A pet key or a monster kind given twice keeps the later value; a known
    // key given twice in one record fails the read; keys the game does not
    // know are skipped whatever they hold, repeated or not.
    options.allow_duplicate = [](const json::Path& path, std::string_view key) {
        return json::repeat_allowed(game_shape(), path, key);
    };
    auto parsed = json::read(text, options);
    // Text that does not parse, or that repeats a known key, ends here with the parser's message,
    // before any field is looked at.
    if (!parsed.ok()) return base::fail(parsed.error().message);
    const json::Value& v = *parsed;

    GameState g;
    g.version = 0;  // a save without a version is one of the first
    // Makes a field reader for a list of strings. The inner function refers to the vector passed
    // in, a member of `g`, and so stays valid after this helper returns.
    auto list = [](std::vector<std::string>& out) {
        return [&out](const json::Value& x) -> Status {
            out = TRY(read_string_list(x));
            return {};
        };
    };
    // No field is required: {} gives a default state with version 0. The order of the fields
    // matters for the array form, where `towerBest` is the sixth element; taking it out would
    // shift `hats` and everything after it by one place.
    TRY_STATUS(read_record(
        v, "struct GameState",
        {{"version", into(g.version)},
         {"gold", into(g.gold)},
         {"heroes",
          [&](const json::Value& x) -> Status {
              if (!x.is_object()) return invalid_type(x, "a map");
              // Empties the map first, so heroes a default state may hold do not mix with those of
              // the save. The book, the bag and the bounties do the same.
              g.heroes.clear();
              // One hero that cannot be read fails the whole save instead of being left out, so a
              // pet cannot vanish from the game unnoticed.
              for (auto it = x.begin(); it != x.end(); ++it) g.heroes[it.key()] = TRY(read_hero(it.value()));
              return {};
          }},
         {"cleared", into(g.cleared)},
         {"record", into(g.record)},
         {"towerBest", into(g.tower_best)},
         {"hats", list(g.hats)},
         {"party", list(g.party)},
         {"reserve",
          [&](const json::Value& x) -> Status {
              g.reserve = TRY(read_optional_string(x));
              return {};
          }},
         {"won", into(g.won)},
         {"lost", into(g.lost)},
         {"stars", into(g.stars)},
         {"rebirths", into(g.rebirths)},
         {"replays", into(g.replays)},
         {"away",
          [&](const json::Value& x) -> Status {
              g.away = TRY(read_away(x));
              return {};
          }},
         {"xp", into(g.xp)},
         {"book",
          [&](const json::Value& x) -> Status {
              if (!x.is_object()) return invalid_type(x, "a map");
              g.book.clear();
              // The kinds are taken as they stand, with no check against a list of known ones;
              // just the count must fit in 32 bits.
              for (auto it = x.begin(); it != x.end(); ++it) g.book[it.key()] = TRY(read_u32(it.value()));
              return {};
          }},
         {"recentKinds", list(g.recent_kinds)},
         {"flawless", into(g.flawless)},
         {"salt", into(g.salt)},
         {"rolls", into(g.rolls)},
         {"bag",
          [&](const json::Value& x) -> Status {
              if (!x.is_array()) return invalid_type(x, "a sequence");
              g.bag.clear();
              // The items keep the order of the save, and one bad item fails the read.
              for (const auto& item : x) g.bag.push_back(TRY(read_item(item)));
              return {};
          }},
         {"nextItem", into(g.next_item)},
         {"shop",
          [&](const json::Value& x) -> Status {
              g.shop = TRY(read_shop_state(x));
              return {};
          }},
         {"bounties",
          [&](const json::Value& x) -> Status {
              if (!x.is_array()) return invalid_type(x, "a sequence");
              g.bounties.clear();
              for (const auto& b : x) g.bounties.push_back(TRY(read_bounty(b)));
              return {};
          }},
         {"nextBounty", into(g.next_bounty)}}));
    return g;
}

}  // namespace state

/*
 * Pins the JSON text of items and of the whole game record in both directions. The writer tests
 * compare output with literal text, the round-trip tests feed what was written back to the reader,
 * and the reader tests hand it small JSON texts and look at the resulting values or at a part of
 * the error message. ring() and full_game() supply the populated data for the writing side, with
 * values chosen at the edges of their types. The tests share no mutable state, so they can run in
 * any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "state/game.h"

namespace {

using state::Bounty;
using state::GameState;
using state::GearSlot;
using state::Item;
using state::ItemEffect;
using state::Rarity;

// Sets all eight fields, so a writer that drops one shows up. The id and ilvl are 4294967295, the
// largest 32-bit unsigned value, which a signed 32-bit path would turn negative.
Item ring() {
    return Item{.id = 4294967295u, .slot = GearSlot::Ring, .rarity = Rarity::Legendary, .ilvl = 4294967295u,
                .base = 255, .quality = 100, .effect = ItemEffect::Stun, .locked = true};
}

// --- items ---------------------------------------------------------------------

TEST(ItemForm, CompactAndPrettyHoldTheSameTokens) {
    // Leaves out effect and locked, so the texts below also pin how their defaults are written:
    // null and false.
    const Item plain{.id = 7, .slot = GearSlot::Boots, .rarity = Rarity::Uncommon, .ilvl = 12, .base = 0, .quality = 3};
    // The literal fixes the key order as well as the values; all eight keys are present even when
    // a field has its default.
    EXPECT_EQ(json::write_compact(state::item_value(plain)),
              R"({"id":7,"slot":"boots","rarity":"uncommon","ilvl":12,"base":0,"quality":3,"effect":null,"locked":false})");
    EXPECT_EQ(json::write_compact(state::item_value(ring())),
              R"({"id":4294967295,"slot":"ring","rarity":"legendary","ilvl":4294967295,"base":255,"quality":100,"effect":"stun","locked":true})");
    // The pretty form indents by two spaces, puts one space after each colon and ends at the
    // closing brace with no newline.
    EXPECT_EQ(json::write_pretty(state::item_value(plain)),
              "{\n  \"id\": 7,\n  \"slot\": \"boots\",\n  \"rarity\": \"uncommon\",\n  \"ilvl\": 12,\n  \"base\": 0,\n"
              "  \"quality\": 3,\n  \"effect\": null,\n  \"locked\": false\n}");
    EXPECT_EQ(json::write_compact(state::optional_item_value(std::nullopt)), "null");
}

// Casts each index to its enumerator, so the name tables have to stay in the order of the
// enumerators. Gear slots are also looked up from name back to value.
TEST(ItemForm, EveryNameOfEveryEnumeration) {
    for (std::size_t i = 0; i < state::kGearSlots; ++i) {
        Item item{.slot = GearSlot(i)};
        EXPECT_EQ(state::item_value(item)["slot"], std::string(state::kGearSlotNames[i]));
        EXPECT_EQ(state::gear_slot_named(state::kGearSlotNames[i]), GearSlot(i));
    }
    // A rarity has a value function of its own, so no Item is needed around it.
    for (std::size_t i = 0; i < state::kRarities; ++i) EXPECT_EQ(state::rarity_value(Rarity(i)), std::string(state::kRarityNames[i]));
    for (std::size_t i = 0; i < state::kItemEffects; ++i) {
        Item item{.effect = ItemEffect(i)};
        EXPECT_EQ(state::item_value(item)["effect"], std::string(state::kItemEffectNames[i]));
    }
}

// --- the game file -------------------------------------------------------------------

TEST(GameFile, NewGameLayout) {
    // A default GameState writes all its keys, including empty containers and zeros.
    // Floating-point fields keep a fraction even when whole (1000.0, 0.0), while counters are bare
    // integers; that difference tells the two kinds apart in the file.
    EXPECT_EQ(state::game_state_pretty(GameState{}),
              "{\n"
              "  \"version\": 3,\n"
              "  \"gold\": 1000.0,\n"
              "  \"heroes\": {},\n"
              "  \"cleared\": 0,\n"
              "  \"record\": 0,\n"
              "  \"hats\": [],\n"
              "  \"party\": [],\n"
              "  \"reserve\": null,\n"
              "  \"won\": 0,\n"
              "  \"lost\": 0,\n"
              "  \"stars\": 0,\n"
              "  \"rebirths\": 0,\n"
              "  \"replays\": 0,\n"
              "  \"away\": {\n"
              "    \"gold\": 0.0,\n"
              "    \"minutes\": 0.0,\n"
              "    \"treasures\": 0,\n"
              "    \"treasureGold\": 0.0\n"
              "  },\n"
              "  \"xp\": 0,\n"
              "  \"book\": {},\n"
              "  \"recentKinds\": [],\n"
              "  \"flawless\": 0,\n"
              "  \"salt\": 0,\n"
              "  \"rolls\": 0,\n"
              "  \"bag\": [],\n"
              "  \"nextItem\": 0,\n"
              "  \"shop\": {\n"
              "    \"stock\": [],\n"
              "    \"refreshedAt\": 0,\n"
              "    \"rerolls\": 0\n"
              "  },\n"
              "  \"bounties\": [],\n"
              "  \"nextBounty\": 0\n"
              "}");
}

// A game with most parts filled, used by both the round trip and the member checks. A field added
// to GameState needs a non-default value here, or the round trip cannot notice that it was lost.
GameState full_game() {
    GameState g;
    // Needs all sixteen digits: a writer that rounded to fewer would produce 770.4, a different
    // double.
    g.gold = 770.4000000000001;
    g.heroes["l_cat"] = state::Hero{.level = 4, .tier = 1, .train = {1, 2, 3, 4}, .hat = "leaf", .perks = {1, 0, 2, 0}, .fx = "fire"};
    // Just the ring slot is filled; the other seven stay empty, and c_fox below has no gear at
    // all.
    g.heroes["l_cat"].gear[GearSlot::Ring] = ring();
    g.heroes["c_fox"] = state::Hero{};
    g.cleared = 12;
    g.record = 30;
    // Set on purpose although the writer leaves it out, so that the round trip can show it coming
    // back as 0.
    g.tower_best = 7;
    g.hats = {"leaf"};
    g.party = {"l_cat", "c_fox"};
    g.reserve = "l_dog";
    // 2^64 - 1 lies beyond the integers a double holds exactly, so it survives only if it is
    // written and read as an integer throughout.
    g.replays = 18446744073709551615u;
    g.away = {.gold = 2.5, .minutes = 15, .treasures = 1, .treasure_gold = 180};
    g.xp = 1100;
    // Listed out of order on purpose. In byte order 'B' (0x42) comes before 'i' (0x69) and 's'
    // (0x73), so the file must show Bat, imp, slime.
    g.book = {{"slime", 12}, {"Bat", 1}, {"imp", 4294967295u}};
    g.recent_kinds = {"slime", "imp"};
    g.salt = 0xabc1;
    g.rolls = 44;
    g.bag = {Item{.id = 2, .slot = GearSlot::Helmet, .rarity = Rarity::Rare, .ilvl = 9, .base = 17, .quality = 80}};
    g.next_item = 9;
    // The empty middle place must stay between the two offers. The prices cover both number forms:
    // 720.0 is written plainly, 2.5e16 with an exponent.
    g.shop.stock = {state::ShopOffer{Item{.id = 8}, 720.0}, std::nullopt, state::ShopOffer{Item{.id = 9}, 2.5e16}};
    g.shop.refreshed_at = 18446744073709551615u;
    g.shop.rerolls = 2;
    // The kind holds a quote, a backslash and a newline, which all need escaping in JSON. The
    // three bounties also cover a task with text, one with a number and one with no content, and a
    // bounty with and without an item.
    g.bounties = {Bounty{.id = 1, .task = state::TaskKills{"sl\"i\\me\n"}, .goal = 15, .gold = 2.5, .xp = 10, .item = Rarity::Epic},
                  Bounty{.id = 2, .task = state::TaskReach{14}, .goal = 1, .gold = 3, .xp = 20},
                  Bounty{.id = 3, .task = state::TaskFlawless{}, .goal = 5, .progress = 2, .gold = 7.5, .xp = 15}};
    g.next_bounty = 3;
    return g;
}

TEST(GameFile, WriteThenReadGivesTheSameGame) {
    const GameState g = full_game();
    const std::string text = state::game_state_pretty(g);
    // The assertion below stops the test on a failed read, because the result is dereferenced
    // afterwards.
    auto back = state::read_game_state(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    GameState expected = g;
    expected.tower_best = 0;  // an old save's key is never written back
    // Compares the whole record at once, so any difference in a compared field fails here without
    // a check of its own.
    EXPECT_EQ(*back, expected);
    EXPECT_EQ(text.find("towerBest"), std::string::npos);
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(text.back(), '}');
}

// Looks for fragments that include the indentation and the neighbouring punctuation, so each one
// pins a member's depth and place as well as its value.
TEST(GameFile, MembersOfThePopulatedFile) {
    const std::string text = state::game_state_pretty(full_game());
    // The book in byte order, an upper-case kind first.
    EXPECT_NE(text.find("\"book\": {\n    \"Bat\": 1,\n    \"imp\": 4294967295,\n    \"slime\": 12\n  }"), std::string::npos);
    // A sold place stays in its position; prices keep their exact forms.
    EXPECT_NE(text.find("\"price\": 720.0\n      },\n      null,\n      {"), std::string::npos);
    // A newline directly after the number, with no comma, shows that price is the last key of an
    // offer. The exponent carries its plus sign.
    EXPECT_NE(text.find("\"price\": 2.5e+16\n"), std::string::npos);
    // All twenty digits must appear; passing through a double would give 18446744073709551616 or
    // an exponent form.
    EXPECT_NE(text.find("\"refreshedAt\": 18446744073709551615,"), std::string::npos);
    EXPECT_NE(text.find("\"gold\": 770.4000000000001,"), std::string::npos);
    // A hero without gear has all eight slots, each null.
    EXPECT_NE(text.find("\"gear\": {\n        \"weapon\": null,"), std::string::npos);
    // Task objects: "type" first, then the kind or the stage.
    EXPECT_NE(text.find("\"task\": {\n        \"type\": \"kills\",\n        \"kind\": \"sl\\\"i\\\\me\\n\"\n      },"),
              std::string::npos);
    EXPECT_NE(text.find("\"task\": {\n        \"type\": \"reach\",\n        \"stage\": 14\n      },"), std::string::npos);
    EXPECT_NE(text.find("\"task\": {\n        \"type\": \"flawless\"\n      },"), std::string::npos);
    // The whole gold amount 3 becomes 3.0 while xp stays the integer 20, and a bounty without an
    // item still writes the key, as null.
    EXPECT_NE(text.find("\"gold\": 3.0,\n      \"xp\": 20,\n      \"item\": null\n"), std::string::npos);
    EXPECT_NE(text.find("\"item\": \"epic\"\n"), std::string::npos);
}

// JSON has no notation for infinity or NaN, and the reader refuses null for a number such as gold,
// so the writer has to put something readable in their place. Otherwise one such value would make
// the saved game unreadable.
TEST(GameFile, NumbersThatAreNotFiniteStillReadBack) {
    GameState g;
    g.gold = std::numeric_limits<double>::infinity();
    g.away.gold = std::nan("");
    g.shop.stock = {state::ShopOffer{Item{}, std::numeric_limits<double>::infinity()}};
    auto back = state::read_game_state(state::game_state_pretty(g));
    ASSERT_TRUE(back.ok()) << back.error().message;
    // Infinity comes back as the largest finite double and NaN as 0.0, so the game read back holds
    // finite amounts.
    EXPECT_EQ(back->gold, std::numeric_limits<double>::max());
    EXPECT_EQ(back->away.gold, 0.0);
    EXPECT_EQ(back->shop.stock[0]->price, std::numeric_limits<double>::max());
}

// --- reading -----------------------------------------------------------------------------

TEST(GameFileReader, MissingKeysTakeTheirDefaults) {
    auto g = state::read_game_state("{}");
    ASSERT_TRUE(g.ok());
    GameState expected;
    // The other fields take the values of a new GameState; the version is the exception, 0 here
    // against 3 for a new game.
    expected.version = 0;  // a save without a version is one of the first
    EXPECT_EQ(*g, expected);

    // Keys match by exact case: "Gold" is an unknown key, so gold keeps its default of 1000
    // instead of becoming 3. An empty hero object gives a default hero.
    auto hero = state::read_game_state(R"({"heroes":{"l_cat":{}},"gear":1,"Gold":3,"rev":9,"x":{"y":[1,{"z":null}]}})");
    ASSERT_TRUE(hero.ok()) << hero.error().message;
    EXPECT_EQ(hero->heroes.at("l_cat"), state::Hero{});
    EXPECT_EQ(hero->gold, 1000.0);

    // A record may also be an array with its fields by position. A short array is accepted here:
    // [2] sets the version, the first field, and leaves the rest at their defaults.
    auto array = state::read_game_state("[2]");
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->version, 2u);

    // The old towerBest key is still read although it is no longer written. An empty reserve
    // string is a present value and stays distinct from null.
    auto old = state::read_game_state(R"({"towerBest":7,"gold":1e3,"reserve":""})");
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old->tower_best, 7u);
    EXPECT_EQ(old->gold, 1000.0);
    EXPECT_EQ(old->reserve, std::optional<std::string>(""));

    // An item in array form may stop after six values; effect and locked then take their defaults.
    // The task has its stage before its type, so the reader cannot depend on the tag coming first.
    auto item = state::read_game_state(
        R"({"bag":[[1,"ring","rare",3,4,255]],"shop":{"stock":[null]},"bounties":[{"id":1,"task":{"stage":9,"type":"reach"},"goal":1,"progress":0,"gold":6,"xp":20}]})");
    ASSERT_TRUE(item.ok()) << item.error().message;
    EXPECT_EQ(item->bag[0], (Item{.id = 1, .slot = GearSlot::Ring, .rarity = Rarity::Rare, .ilvl = 3, .base = 4, .quality = 255}));
    EXPECT_FALSE(item->shop.stock[0].has_value());
    EXPECT_EQ(item->bounties[0].task, state::Task{state::TaskReach{9}});
    EXPECT_FALSE(item->bounties[0].item.has_value());

    // Keys of a map, such as hero keys and book kinds, may repeat and the last one wins: level 3
    // and count 5. Repeated field names of a record are refused instead, as the failure cases
    // below show.
    auto repeats = state::read_game_state(R"({"heroes":{"a":{"level":2},"a":{"level":3}},"book":{"imp":1,"imp":5}})");
    ASSERT_TRUE(repeats.ok()) << repeats.error().message;
    EXPECT_EQ(repeats->heroes.at("a").level, 3u);
    EXPECT_EQ(repeats->book.at("imp"), 5u);
}

TEST(GameFileReader, UnknownKeysAreSkippedWhateverTheyHold) {
    // Repeats are refused for known fields but allowed for unknown keys, at the top, within nested
    // records and inside skipped values. In the array text the fields go by position, with one
    // more number between record and hats than the written file has keys; the last element is
    // away.
    const char* texts[] = {
        R"({"rev":1,"rev":2,"gold":5})",
        R"({"note":{"a":1,"a":2},"gold":5})",
        R"({"16":{"x":1,"x":2},"2":{"l_cat":{"level":1,"level":2}},"gold":5})",
        R"({"gold":5,"heroes":{"l_cat":{"mood":1,"mood":2,"level":4}}})",
        R"({"gold":5,"bag":[{"id":1,"slot":"ring","rarity":"rare","ilvl":1,"base":1,"quality":1,"x":0,"x":{"y":1,"y":2}}]})",
        R"({"gold":5,"away":{"why":[{"k":1,"k":2}],"why":null}})",
        R"([0,5,{},0,0,0,[],[],null,0,0,0,0,0,{"extra":1,"extra":2}])",
    };
    for (const char* text : texts) {
        auto g = state::read_game_state(text);
        ASSERT_TRUE(g.ok()) << text << ": " << g.error().message;
        // Each text carries gold 5, away from the default of 1000, so this proves that reading
        // carried on properly past the skipped part.
        EXPECT_EQ(g->gold, 5.0) << text;
    }
    auto hero = state::read_game_state(R"({"gold":5,"heroes":{"l_cat":{"mood":1,"mood":2,"level":4}}})");
    ASSERT_TRUE(hero.ok());
    EXPECT_EQ(hero->heroes.at("l_cat").level, 4u);
}

TEST(GameFileReader, BadContentFailsTheWholeRead) {
    struct Case {
        const char* text;
        const char* message;  // a part of the failure's text
    };
    // Any bad part, however deep, fails the whole read instead of being replaced by a default. An
    // empty message matches any error text, so those cases ask for a failure alone. Integers are
    // strict: 3.0, -1 and 4294967296 (2^32, one past the largest u32) are refused, and 256 is one
    // past a u8. Fixed arrays report too few elements as a wrong length and too many as trailing
    // characters.
    const Case cases[] = {
        {"", ""},
        {"{} x", ""},
        {"\xEF\xBB\xBF{}", ""},
        {"null", "invalid type: null, expected struct GameState"},
        {R"({"gold":null})", "expected f64"},
        {R"({"gold":1,"gold":1})", "duplicate"},
        {R"({"cleared":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {R"({"cleared":-1})", "invalid value: -1, expected u32"},
        {R"({"cleared":4294967296})", "invalid value: 4294967296, expected u32"},
        {R"({"hats":null})", "expected a sequence"},
        {R"({"hats":[null]})", "expected a string"},
        {R"({"heroes":[]})", "expected a map"},
        {R"({"heroes":{"a":{"train":[1,2,3]}}})", "invalid length 3, expected an array of length 4"},
        {R"({"heroes":{"a":{"train":[1,2,3,4,5]}}})", "trailing characters"},
        {R"({"heroes":{"a":{"perks":[0,0,0,256]}}})", "invalid value: 256, expected u8"},
        {R"({"heroes":{"a":{"level":1,"level":1}}})", "duplicate"},
        {R"([0,1,{"a":{"level":1,"level":1}}])", "duplicate"},
        {R"({"heroes":{"a":{"gear":{"ring":null,"ring":null}}}})", "duplicate"},
        {R"({"away":{"gold":1,"gold":2}})", "duplicate"},
        {R"({"bag":[{"id":1,"id":1}]})", "duplicate"},
        {R"({"shop":{"stock":[{"price":1,"price":1}]}})", "duplicate"},
        {R"({"bounties":[{"task":{"type":"wins","type":"wins"}}]})", "duplicate"},
        {R"({"heroes":{"a":{"gear":{"ring":5}}}})", "expected struct Item"},
        {R"({"away":null})", "expected struct Away"},
        {R"({"bag":[null]})", "expected struct Item"},
        {R"({"bag":[{"id":1,"slot":"ring","rarity":"Rare","ilvl":1,"base":1,"quality":1}]})",
         "unknown variant `Rare`, expected one of `common`, `uncommon`, `rare`, `epic`, `legendary`"},
        {R"({"bag":[{"id":1,"slot":"ring","rarity":"rare","ilvl":1,"base":1,"quality":1,"locked":null}]})", "expected a boolean"},
        {R"({"bag":[{"id":1,"slot":"ring","rarity":"rare","ilvl":1,"base":1,"quality":256}]})", "expected u8"},
        {R"({"bag":[{"id":1,"slot":"ring","rarity":"rare","base":1,"quality":1}]})", "missing field `ilvl`"},
        {R"({"bag":[[1,"ring","rare",3,4]]})", "invalid length 5, expected struct Item with 8 elements"},
        {R"({"shop":null})", "expected struct ShopState"},
        {R"({"shop":{"stock":[{"item":{"id":1,"slot":"ring","rarity":"rare","ilvl":1,"base":1,"quality":1}}]}})", "missing field `price`"},
        {R"({"bounties":[null]})", "expected struct Bounty"},
        {R"({"bounties":[[1,{"type":"wins"},1,0,1.0,3]]})", "invalid length 6, expected struct Bounty with 7 elements"},
        {R"({"bounties":[{"id":1,"task":"wins","goal":1,"progress":0,"gold":1,"xp":1}]})",
         "expected internally tagged enum Task"},
        {R"({"bounties":[{"id":1,"task":{"type":"kills"},"goal":1,"progress":0,"gold":1,"xp":1}]})", "missing field `kind`"},
        {R"({"book":{"imp":null}})", "expected u32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = state::read_game_state(c.text);
        // An accepted text ends the test here, since the next line needs an error to look at.
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
}

TEST(GameFileReader, TaskForms) {
    // Splices the task text into an otherwise complete bounty and returns just the task. It uses
    // EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one; a failed read yields a default Task.
    auto task = [](const char* text) {
        auto b = state::read_bounty(json::Value::parse(std::string(R"({"id":1,"goal":1,"progress":0,"gold":1,"xp":1,"task":)") + text + "}"));
        EXPECT_TRUE(b.ok()) << text << ": " << b.error().message;
        return b.ok() ? b->task : state::Task{};
    };
    // Keys that the tagged type does not need are skipped, even "kind", which belongs to another
    // type.
    EXPECT_EQ(task(R"({"type":"wins","kind":"x","n":[1]})"), state::Task{state::TaskWins{}});
    // In array form the type comes first and its content second.
    EXPECT_EQ(task(R"(["kills","imp"])"), state::Task{state::TaskKills{"imp"}});
    EXPECT_EQ(task(R"({"kind":"bat","type":"kills"})"), state::Task{state::TaskKills{"bat"}});
    EXPECT_EQ(task(R"({"type":"bosses"})"), state::Task{state::TaskBosses{}});
}

}  // namespace

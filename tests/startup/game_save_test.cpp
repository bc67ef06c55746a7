/*
 * Checks how app::migrate_game_save turns older, newer and current saves into version 3. Each save
 * is written to a temporary folder and parsed, then the state goes to the migration with its path;
 * the tests compare the changed state and the copy named after the save's own version. The result
 * tells whether the state changed.
 */
#include <gtest/gtest.h>

#include "lib/game_save.h"
#include "persist/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::get;
using testing_support::put;

struct GameSaveTest : ::testing::Test {
    testing_support::TempDir dir;
    fs::path path = dir / "game.json";
    // Fixed so that a new salt is predictable: the migration sets the lowest bit, so 0xabc0
    // becomes 0xabc1 and a new salt can't be 0, which counts as none.
    std::function<std::uint64_t()> random = [] { return std::uint64_t{0xabc0}; };

    // Writes the text as well as parsing it, because the migration gets only the state and the
    // path and must find the file there to copy it.
    state::GameState load(const std::string& text) {
        put(path, text);
        return *state::read_game_state(text);
    }
};

TEST_F(GameSaveTest, VersionOneSaveIsLiftedAndACopyKept) {
    const std::string old = R"({"version": 1, "gold": 12.5, "cleared": 12, "record": 8, "won": 5,
        "heroes": {"l_cat": {"level": 0}, "l_fox": {"level": 45}}, "hats": ["leaf"], "salt": 0})";
    state::GameState game = load(old);
    EXPECT_TRUE(app::migrate_game_save(game, path, random));
    EXPECT_EQ(game.version, 3u);
    // Gold is multiplied by ten, and the record of 8 rises to the 12 stages cleared. Experience
    // uses the raised record: 12 * 4 + 5 + 6 = 59.
    EXPECT_EQ(game.gold, 125.0);
    EXPECT_EQ(game.record, 12u);
    EXPECT_EQ(game.xp, 12u * 4 + 5 + 2 * 3);
    EXPECT_EQ(game.hats, (std::vector<std::string>{"leaf", "flower"}));
    EXPECT_EQ(game.heroes.at("l_cat").level, 1u);
    EXPECT_EQ(game.heroes.at("l_cat").tier, 0u);
    EXPECT_EQ(game.heroes.at("l_fox").tier, 2u);
    EXPECT_EQ(game.salt, 0xabc1u);
    EXPECT_EQ(get(dir / "game.v1.json"), old);
}

TEST_F(GameSaveTest, StagesBeyondTheTowerComeFromTheBestTowerRun) {
    state::GameState game = load(R"({"version": 0, "cleared": 35, "towerBest": 4, "record": 40})");
    app::migrate_game_save(game, path, random);
    // With a towerBest of 4, 35 comes down to 34; the record of 40 is already higher and stays.
    EXPECT_EQ(game.cleared, 34u);
    EXPECT_EQ(game.record, 40u);
    EXPECT_EQ(game.hats, (std::vector<std::string>{"flower", "leaf", "miner", "sunhat", "beanie", "lily"}));
    EXPECT_TRUE(fs::exists(dir / "game.v1.json"));  // version 0 is kept as 1
}

TEST_F(GameSaveTest, VersionTwoOnlyGainsExperience) {
    state::GameState game = load(R"({"version": 2, "gold": 50, "record": 10, "won": 3, "salt": 7})");
    EXPECT_TRUE(app::migrate_game_save(game, path, random));
    EXPECT_EQ(game.gold, 50.0);
    EXPECT_EQ(game.xp, 10u * 4 + 3 + 2 * 3);
    EXPECT_EQ(game.salt, 7u);
    EXPECT_TRUE(game.hats.empty());
}

TEST_F(GameSaveTest, ANewerSaveIsCopiedAndTakenAsCurrent) {
    testing_support::LogCapture logs("purrlocke_lib::game");
    state::GameState game = load(R"({"version": 5, "gold": 10, "salt": 3})");
    EXPECT_TRUE(app::migrate_game_save(game, path, random));
    EXPECT_EQ(game.version, 3u);
    // Only the version number is lowered; the gold isn't multiplied as it is for version 1.
    EXPECT_EQ(game.gold, 10.0);
    EXPECT_TRUE(fs::exists(dir / "game.v5.json"));
    EXPECT_TRUE(logs.has("the Quest save is from a newer Purrlocke (version 5); a copy was kept"));
}

TEST_F(GameSaveTest, AnExistingCopyIsNeverReplaced) {
    put(dir / "game.v1.json", "older copy");
    state::GameState game = load(R"({"version": 1})");
    app::migrate_game_save(game, path, random);
    EXPECT_EQ(get(dir / "game.v1.json"), "older copy");
}

TEST_F(GameSaveTest, ACurrentSaveChangesOnlyWithoutSalt) {
    state::GameState salted = load(R"({"version": 3, "gold": 1, "salt": 99})");
    const state::GameState before = salted;
    EXPECT_FALSE(app::migrate_game_save(salted, path, random));
    EXPECT_EQ(salted, before);

    state::GameState fresh;  // the default of a missing file
    // The missing salt alone makes this a change, and a current save gets no copy.
    EXPECT_TRUE(app::migrate_game_save(fresh, dir / "missing.json", random));
    EXPECT_EQ(fresh.salt, 0xabc1u);
    EXPECT_FALSE(fs::exists(dir / "game.v3.json"));
}

}  // namespace

/*
 * Migrates a loaded save in steps that build on each other: a version 1 save passes through the
 * hero step and then the experience step, a version 2 save only through the latter. The file on
 * disk is copied aside first, and the caller writes the result when told that something changed.
 */
#include "lib/game_save.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/log.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameLog = "purrlocke_lib::game";

void keep_copy(const fs::path& game_path, std::uint32_t version) {
    const fs::path copy = game_path.parent_path() / ("game.v" + std::to_string(std::max<std::uint32_t>(version, 1)) + ".json");
    std::error_code ec;
    // The first copy wins. symlink_status makes even a dangling link under that name count as
    // taken.
    if (!fs::exists(game_path, ec) || fs::exists(fs::symlink_status(copy, ec))) return;
    fs::copy_file(game_path, copy, fs::copy_options::none, ec);
    if (ec) LOG_WARN(kGameLog, "could not keep a copy of the Quest save: {}", ec.message());
}

// Setting the lowest bit keeps the salt from being 0, which stands for "no salt yet".
void give_salt(state::GameState& game, const std::function<std::uint64_t()>& random) { game.salt = random() | 1u; }

void lift_old_heroes(state::GameState& game) {
    if (game.cleared > 29) game.cleared = game.tower_best + 30;
    for (auto& [key, hero] : game.heroes) {
        if (hero.level == 0) hero.level = 1;
        // Levels 1 to 20 give tier 0 and 21 gives tier 1; level 0 was raised just above so the
        // subtraction starts at 0.
        hero.tier = (hero.level - 1) / 20;
    }
    game.record = std::max(game.record, game.cleared);
    const std::uint32_t reach = std::min<std::uint32_t>(game.cleared, 40);
    for (std::size_t i = 0; i < kStageHats.size(); ++i) {
        // Hat i needs 5 * i + 5 cleared stages: with 12 cleared, hats 0 and 1 are given and hat 2,
        // which needs 15, is not.
        if (5 * i + 4 >= reach) continue;
        if (std::find(game.hats.begin(), game.hats.end(), kStageHats[i]) == game.hats.end())
            game.hats.emplace_back(kStageHats[i]);
    }
}

}  // namespace

bool migrate_game_save(state::GameState& game, const fs::path& game_path,
                       const std::function<std::uint64_t()>& random) {
    const std::uint32_t v = game.version;
    if (v == kGameVersion) {
        if (game.salt != 0) return false;
        give_salt(game, random);
        return true;
    }
    keep_copy(game_path, v);
    if (v > kGameVersion)
        LOG_WARN(kGameLog, "the Quest save is from a newer Purrlocke (version {}); a copy was kept", v);
    if (v <= 1) {
        lift_old_heroes(game);
        game.gold *= 10;
    }
    if (v <= 2) {
        const std::uint64_t record = game.record;
        // Uses the record the step above may just have raised. A record of 12 with 7 won gives 48
        // + 7 + 6 = 61; the sum is 64 bits wide and capped before it is narrowed.
        const std::uint64_t xp = record * 4 + game.won + (record / 5) * 3;
        game.xp = static_cast<std::uint32_t>(std::min<std::uint64_t>(xp, UINT32_MAX));
    }
    game.version = kGameVersion;
    if (game.salt == 0) give_salt(game, random);
    return true;
}

}  // namespace app

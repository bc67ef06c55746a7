#include "lib/game_save.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "base/log.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "purrlocke_lib::game";

// A whole number from the save; anything else counts as 0.
std::uint64_t whole(const json::Value& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer()) return std::max<std::int64_t>(0, it->get<std::int64_t>());
    if (it->is_number_float()) {
        double v = it->get<double>();
        return std::isfinite(v) && v > 0 ? static_cast<std::uint64_t>(std::min(v, 1.8e19)) : 0;
    }
    return 0;
}

void keep_copy(const fs::path& game_path, std::uint32_t version) {
    const fs::path copy = game_path.parent_path() / ("game.v" + std::to_string(std::max<std::uint32_t>(version, 1)) + ".json");
    std::error_code ec;
    if (!fs::exists(game_path, ec) || fs::exists(fs::symlink_status(copy, ec))) return;
    fs::copy_file(game_path, copy, fs::copy_options::none, ec);
    if (ec) LOG_WARN(kLog, "could not keep a copy of the Quest save: {}", ec.message());
}

void give_salt(state::GameState& game, const std::function<std::uint64_t()>& random) {
    game.rest["salt"] = random() | 1u;
}

void lift_old_heroes(json::Value& rest) {
    std::uint64_t cleared = whole(rest, "cleared");
    if (cleared > 29) {
        cleared = whole(rest, "towerBest") + 30;
        rest["cleared"] = cleared;
    }
    if (auto heroes = rest.find("heroes"); heroes != rest.end() && heroes->is_structured()) {
        for (auto& hero : *heroes) {
            if (!hero.is_object()) continue;
            const std::uint64_t level = std::max<std::uint64_t>(whole(hero, "level"), 1);
            hero["level"] = level;
            hero["tier"] = (level - 1) / 20;
        }
    }
    rest["record"] = std::max(whole(rest, "record"), cleared);
    json::Value& hats = rest["hats"];
    if (!hats.is_array()) hats = json::Value::array();
    const std::uint64_t reach = std::min<std::uint64_t>(cleared, 40);
    for (std::size_t i = 0; i < kStageHats.size(); ++i) {
        if (5 * i + 4 >= reach) continue;
        if (std::find(hats.begin(), hats.end(), json::Value(kStageHats[i])) == hats.end()) hats.push_back(kStageHats[i]);
    }
}

}  // namespace

std::uint64_t random_u64() {
    std::random_device rd;
    return (std::uint64_t(rd()) << 32) | rd();
}

bool migrate_game_save(state::GameState& game, const fs::path& game_path,
                       const std::function<std::uint64_t()>& random) {
    const std::uint32_t v = game.version;
    if (v == kGameVersion) {
        if (whole(game.rest, "salt") != 0) return false;
        give_salt(game, random);
        return true;
    }
    keep_copy(game_path, v);
    if (v > kGameVersion)
        LOG_WARN(kLog, "the Quest save is from a newer Purrlocke (version {}); a copy was kept", v);
    if (v <= 1) {
        lift_old_heroes(game.rest);
        game.gold *= 10;
    }
    if (v <= 2) {
        const std::uint64_t record = whole(game.rest, "record");
        game.rest["xp"] = record * 4 + whole(game.rest, "won") + (record / 5) * 3;
    }
    game.version = kGameVersion;
    if (whole(game.rest, "salt") == 0) give_salt(game, random);
    return true;
}

}  // namespace app

#include "state/game.h"

#include "json/fields.h"

namespace state {

base::Result<GameState> read_game_state(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    options.allow_duplicate = [](const std::vector<std::string>& path, std::string_view) { return !path.empty(); };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    if (!parsed->is_object()) return base::fail("expected an object for the game");
    GameState game;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (it.key() == "version")
            game.version = TRY(json::as_uint<std::uint32_t>(it.value(), "version"));
        else if (it.key() == "gold")
            game.gold = TRY(json::as_double(it.value(), "gold"));
        else
            game.rest[it.key()] = it.value();
    }
    return game;
}

std::string game_state_pretty(const GameState& game) {
    json::Value o = json::Value::object();
    o["version"] = game.version;
    o["gold"] = game.gold;
    for (auto it = game.rest.begin(); it != game.rest.end(); ++it) o[it.key()] = it.value();
    return json::write_pretty(o);
}

}  // namespace state

/*
 * Finds a pet's hero in the game's map, lending it for reading or inserting a default one for
 * changes.
 */
#include "game/heroes.h"

#include <string>

namespace game {

HeroRef hero_or_default(const state::GameState& game, std::string_view pet_key) {
    auto it = game.heroes.find(pet_key);
    // The game is const here, so the default lives in the result instead.
    if (it == game.heroes.end()) return HeroRef();
    return HeroRef(it->second);
}

state::Hero& hero_for_change(state::GameState& game, std::string_view pet_key) {
    auto it = game.heroes.find(pet_key);
    if (it != game.heroes.end()) return it->second;
    return game.heroes.emplace(std::string(pet_key), state::Hero{}).first->second;
}

}  // namespace game

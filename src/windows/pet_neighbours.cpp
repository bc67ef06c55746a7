#include "windows/pet_neighbours.h"

#include <utility>

#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace windows {

std::optional<std::string> hero_hat_of(state::AppState& app, std::string_view pet_key) {
    if (!app.settings.lock()->quest) return std::nullopt;
    // A pet without a stored hero is a new hero, bare-headed.
    auto game = app.game.lock();
    auto hero = game->state.heroes.find(pet_key);
    if (hero == game->state.heroes.end()) return std::nullopt;
    return hero->second.hat;
}

void push_hat_to_pet_windows(state::AppState& app, std::string_view pet_key) {
    state::send_to_pet(app, pet_key, protocol::msg::Hat{hero_hat_of(app, pet_key)});
}

}  // namespace windows

#include "windows/pet_neighbours.h"

#include <utility>

#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace windows {

std::optional<std::string> hero_hat_of(state::AppState& app, std::string_view /*pet_key*/) {
    if (!app.settings.lock()->quest) return std::nullopt;
    // Heroes, and so hats, arrive with the game; until then every pet is a
    // new hero with bare head.
    return std::nullopt;
}

}  // namespace windows

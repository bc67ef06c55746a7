#include "windows/pet_neighbours.h"

#include <utility>

#include "protocol/pet_message.h"
#include "state/broadcast.h"

namespace windows {

std::optional<state::Needs> care_needs_of(state::AppState& app, std::string_view pet_key) {
    if (!app.settings.lock()->care) return std::nullopt;
    auto book = app.care.lock();
    auto it = book->pets.find(pet_key);
    if (it == book->pets.end()) it = book->pets.emplace(std::string(pet_key), state::kDefaultNeeds).first;
    return it->second;
}

std::optional<std::string> hero_hat_of(state::AppState& app, std::string_view /*pet_key*/) {
    if (!app.settings.lock()->quest) return std::nullopt;
    // Heroes, and so hats, arrive with the game; until then every pet is a
    // new hero with bare head.
    return std::nullopt;
}

void hide_card(shell::Shell& shell, state::AppState& app) {
    std::optional<std::string> owner;
    {
        auto card = app.card_state.lock();
        owner = std::exchange(card->owner, std::nullopt);
        card->delivery.reset();
        card->left_at.reset();
    }
    if (owner) state::send_to_pet_window(app, *owner, protocol::msg::Attention{false});
    shell.run_on_main([&shell] { shell.hide_window("card"); });
}

bool card_shows_delivery(state::AppState& app) {
    auto card = app.card_state.lock();
    return card->owner.has_value() && card->delivery.has_value();
}

}  // namespace windows

// Reading a pet's hero: the stored one, or a new hero for a pet that has
// none. The caller holds the game lock for as long as it reads.
#pragma once

#include <optional>
#include <string_view>

#include "state/game.h"

namespace game {

// A stored hero lent in place, or a new default hero owned by the result.
class HeroRef {
public:
    explicit HeroRef(const state::Hero& lent) : lent_(&lent) {}
    HeroRef() : owned_(state::Hero{}) {}
    const state::Hero& operator*() const { return lent_ ? *lent_ : *owned_; }
    const state::Hero* operator->() const { return &**this; }
    bool stored() const { return lent_ != nullptr; }
    // An owned hero: a whole copy of the lent one, or the default handed over.
    state::Hero take() && { return lent_ ? *lent_ : std::move(*owned_); }

private:
    const state::Hero* lent_ = nullptr;
    std::optional<state::Hero> owned_;
};

// Never stores anything: a key without a hero yields a fresh default.
HeroRef hero_or_default(const state::GameState& game, std::string_view pet_key);

inline state::Hero clone_hero(const state::Hero& hero) { return hero; }

// The stored hero of the key, inserting a default hero first when it has none.
state::Hero& hero_for_change(state::GameState& game, std::string_view pet_key);

}  // namespace game

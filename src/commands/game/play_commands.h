// The Quest commands that play the game: battles, hero upgrades, hats, the
// party, `game_act` and the pet pages' treasure collection. Each holds the
// game lock only while it checks and changes the game, then saves and
// notifies, and answers with a view built after the save.
#pragma once

#include <any>
#include <string>

#include "commands/command.h"
#include "shell/shell.h"

namespace commands::game_cmd {

base::Result<std::any> decode_battle_report(const json::Value& value);
base::Result<std::any> decode_game_action(const json::Value& value);

// game_battle {stage, won, report}: books a battle the page fought.
Answer game_battle(CommandContext& context);
// game_level_up {key, count}, game_train {key, stat}, game_evolve {key}.
Answer game_level_up(CommandContext& context);
Answer game_train(CommandContext& context);
Answer game_evolve(CommandContext& context);
// game_rebirth: starts the run over for stars from stage 60 on.
Answer game_rebirth(CommandContext& context);
// game_equip {key, hat}: puts an owned hat on a hero, or takes it off.
Answer game_equip(CommandContext& context);
// game_set_party {keys}: up to three library pets fight.
Answer game_set_party(CommandContext& context);
// game_act {action}: one move on gear, the bag, the shop, perks, the
// reserve, hit effects or bounties.
Answer game_act(CommandContext& context);
// pet_collect: the calling pet window's treasure, paid while fresh.
Answer pet_collect(CommandContext& context);

// A short text over every window of the pet.
void send_pet_cheer(shell::Shell& shell, const std::string& key, const std::string& text);

}  // namespace commands::game_cmd

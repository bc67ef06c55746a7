// The Quest tab's commands that look at the game: game_view and game_seen.
// Every Quest command answers with the game view, built after its change is
// saved and with no lock held, so it carries the new revision.
#pragma once

#include <cstdint>
#include <functional>

#include "commands/command.h"
#include "game/view.h"
#include "state/app_state.h"

namespace commands::game_cmd {

// The answer of a Quest command: the view as the page reads it.
json::Value respond_with_game_view(const game::GameView& view);

// Brings the shop and the bounty board up to date (saving and notifying
// only when either changed), then answers with the view.
json::Value game_view_job(shell::Shell& shell, state::AppState& app, std::uint64_t now);

// Empties the away summary, always saves and notifies, answers with the view.
json::Value game_seen_job(shell::Shell& shell, state::AppState& app);

Answer game_view(CommandContext& context);
Answer game_seen(CommandContext& context);

}  // namespace commands::game_cmd

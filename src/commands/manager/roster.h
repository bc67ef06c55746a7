// The roster: putting pets on the desktop and taking them off again, and the
// two per-pet preferences the pet pages apply at once (size, flipped run).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace commands::manager {

// What summon_many brought out: how many, and the sentence of the first pet
// that failed to come out (the run stops there).
struct SummonOutcome {
    std::uint32_t done = 0;
    std::optional<std::string> error;
};

// Compact JSON {"done":N,"error":null|"..."}.
json::Value summon_outcome_value(const SummonOutcome& outcome);

// Brings out one instance of each distinct key, in order, one every `pace`
// milliseconds; stops at the first failure. Un-hides the pets first.
SummonOutcome summon_many_job(shell::Shell& shell, const std::vector<std::string>& keys,
                              std::uint32_t pace_ms = 150);

// Closes every instance whose id (by_key false) or pet key (by_key true) is
// one of `wanted`; saves and announces the instances once when any closed.
// Returns how many closed.
std::size_t dismiss_matching(shell::Shell& shell, const std::vector<std::string>& wanted, bool by_key);

// Puts the key into the run-flipped list (at the end, once) or takes every
// occurrence out, sends every pet page the settings and announces them.
void toggle_listed_pet(shell::Shell& shell, state::AppState& app, const std::string& key, bool flipped);

Answer summon(CommandContext& context);
Answer summon_many(CommandContext& context);
Answer dismiss(CommandContext& context);
Answer dismiss_pet(CommandContext& context);
Answer dismiss_many(CommandContext& context);
Answer set_pet_scale(CommandContext& context);
Answer set_run_flipped(CommandContext& context);

}  // namespace commands::manager

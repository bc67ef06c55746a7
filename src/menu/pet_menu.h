// The pet's own menu: a right click on a desktop pet shows it beside the
// pet, and its items' ids come back through dispatch_app_action.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"
#include "state/instance.h"

namespace menu {

struct SizePreset {
    const char* word;
    const char* label;
    double scale;
};
inline constexpr SizePreset kSizePresets[] = {
    {"s", "Small", 0.35}, {"m", "Medium", 0.5}, {"l", "Large", 0.75}, {"xl", "Huge", 1.0}};

// The Feed rows; play is the food value 255 for the care code.
struct FeedItem {
    const char* word;
    const char* label;
    std::uint8_t food;
};
inline constexpr FeedItem kFeedItems[] = {{"snack", "Snack", 0}, {"meal", "Meal", 1}, {"treat", "Treat", 2}};
inline constexpr std::uint8_t kPlay = 255;

// The menu for one pet out on the desktop.
std::vector<shell::MenuItem> pet_menu_items(const state::Instance& instance, bool care_on, bool animation_pet);

// Shows the menu of the pet window `label` at the cursor. Fails with the
// label when no pet window has it, and with the shell's sentence when no
// menu shows.
base::Status show_pet_menu(shell::Shell& shell, const std::string& label);

// Carries out one pet menu command for the instance `id`.
void run_pet_menu_command(shell::Shell& shell, std::string_view id, std::string_view command);

// Flips a pet's running direction, as a job on the commands' blocking pool
// (it may rewrite a file); not awaited.
void spawn_flip_run(shell::Shell& shell, std::string key);
void menu_pet_action(shell::Shell& shell, const std::string& key);

}  // namespace menu

// Savers of the other data files, each through the saver thread.
#pragma once

#include <filesystem>

#include "state/buddy.h"
#include "state/care.h"
#include "state/game.h"
#include "state/notes.h"

namespace persist {

// Callers hold the record's lock while they call these, so saves of one
// file are queued in the order of the changes.
void save_note_book(const std::filesystem::path& path, const state::NoteBook& book);
void save_care_book(const std::filesystem::path& path, const state::CareBook& book);
void save_game_state(const std::filesystem::path& path, const state::GameState& game);
void save_buddy_book(const std::filesystem::path& path, const state::BuddyBook& book);

}  // namespace persist

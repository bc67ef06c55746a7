// Savers of the other data files, each through the saver thread.
#pragma once

#include <chrono>
#include <filesystem>

#include "state/buddy.h"
#include "state/care.h"
#include "state/game.h"
#include "state/guarded.h"
#include "state/notes.h"

namespace persist {

// Callers hold the record's lock while they call these, so saves of one
// file are queued in the order of the changes.
void save_note_book(const std::filesystem::path& path, const state::NoteBook& book);
// Notes change on every key press: the file is written once they have
// rested kNoteSaveDelay, at the latest kNoteSaveLongest after the first
// change it holds however the typing goes on (and at the exit's wait for the
// saver), from the book as it is then. Call it without the book's lock held;
// `book` must outlive the write.
inline constexpr std::chrono::milliseconds kNoteSaveDelay{500};
inline constexpr std::chrono::milliseconds kNoteSaveLongest{2000};
void save_note_book_later(const std::filesystem::path& path, state::Guarded<state::NoteBook>& book);
void save_care_book(const std::filesystem::path& path, const state::CareBook& book);
void save_game_state(const std::filesystem::path& path, const state::GameState& game);
void save_buddy_book(const std::filesystem::path& path, const state::BuddyBook& book);

}  // namespace persist

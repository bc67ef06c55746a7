/*
 * Each save turns a record into text and hands it with its path to the saver. Notes alone can also
 * be queued as a function that makes the text later.
 */
#include "persist/files.h"

#include "persist/store.h"

namespace persist {

void save_note_book(const std::filesystem::path& path, const state::NoteBook& book) {
    save_data_file(path, state::note_book_pretty(book));
}

void save_note_book_later(const std::filesystem::path& path, state::Guarded<state::NoteBook>& book) {
    // The cap matters during steady typing: a key every 300 ms never leaves a 500 ms rest, so the
    // write falls due 2000 ms after the first change.
    save_data_file_later(
        path, [&book]() -> base::Result<std::string> { return book.with(state::note_book_pretty); }, kNoteSaveDelay,
        kNoteSaveLongest);
}

void save_care_book(const std::filesystem::path& path, const state::CareBook& book) {
    save_data_file(path, state::care_book_pretty(book));
}

void save_game_state(const std::filesystem::path& path, const state::GameState& game) {
    save_data_file(path, state::game_state_pretty(game));
}

void save_buddy_book(const std::filesystem::path& path, const state::BuddyBook& book) {
    save_data_file(path, state::buddy_book_pretty(book));
}

}  // namespace persist

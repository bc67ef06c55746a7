// The notes commands: listing, saving and deleting the user's notes. The
// back end keeps each note's text as an opaque string; only the pages read
// its Markdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/command.h"
#include "state/notes.h"

namespace commands::notes {

// A saved text may be at most this many bytes; the book at most this many
// notes for a save to create another.
inline constexpr std::size_t kMaxNoteBytes = 262144;
inline constexpr std::size_t kMaxNotes = 2000;

// The outcome of one save on the book.
struct SaveOutcome {
    state::Note note;
    bool changed = false;  // the book changed and must be written
};

// Saves `text` under `id` (or a new id) at time `now`; a refusal sentence
// leaves the book as it was.
base::Result<SaveOutcome> save_note(state::NoteBook& book, std::optional<std::uint32_t> id, std::string text,
                                    std::uint64_t now);
// Removes every note with `id`; true when one went.
bool delete_note(state::NoteBook& book, std::uint32_t id);

// notes_list: every note in stored order.
Answer notes_list(CommandContext& context);
// notes_save {id?, text}: the saved note. The manager saves on every key
// press: notes.json follows once the saves rest (persist::kNoteSaveDelay),
// at least every persist::kNoteSaveLongest while they go on, and at the exit. A note saved from another window is written at once and
// reaches the manager with "notes-changed".
Answer notes_save(CommandContext& context);
// notes_delete {id}: null, also for an id that no note has.
Answer notes_delete(CommandContext& context);

}  // namespace commands::notes

// The user's notes: the note book part of the application state and the
// reader and writer of notes.json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace state {

struct Note {
    std::uint32_t id = 0;
    std::string text;          // Markdown
    std::uint64_t created = 0;  // Unix seconds
    std::uint64_t updated = 0;
    bool operator==(const Note&) const = default;
};

struct NoteBook {
    std::vector<Note> notes;  // stored order
    std::uint32_t next_id = 0;
    bool operator==(const NoteBook&) const = default;
};

json::Value note_to_value(const Note& note);
std::string note_compact(const Note& note);
// The text of notes.json.
std::string note_book_pretty(const NoteBook& book);

// notes.json: an object {notes, nextId} (both optional) or the array form
// [notes, nextId]; each note an object with all four keys or an array of
// the four values. Repeated keys, fractions, negatives and nulls reject it.
base::Result<NoteBook> read_note_book(std::string_view text);

// Drops notes whose text is only white space (start-up clean-up).
void drop_blank_notes(NoteBook& book);

}  // namespace state

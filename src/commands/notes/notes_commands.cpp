/*
 * Lists, saves and deletes notes in the shared note book and keeps its file up to date. save_note
 * and delete_note change just the book they are given; the commands hold the notes lock around
 * them and use their results to decide whether to write. A change made in the manager window is
 * written later, while one from another window is written at once and reported to the manager.
 */
#include "commands/notes/notes_commands.h"

#include <algorithm>
#include <limits>

#include "base/time.h"
#include "events/manager_events.h"
#include "persist/files.h"
#include "state/app_state.h"

namespace commands::notes {

namespace {

// Stays at the largest value, because adding one there would wrap round to 0.
std::uint32_t plus_one(std::uint32_t id) {
    return id == std::numeric_limits<std::uint32_t>::max() ? id : id + 1;
}

json::Value list_value(const std::vector<state::Note>& notes) {
    json::Value list = json::Value::array();
    for (const auto& note : notes) list.push_back(state::note_to_value(note));
    return list;
}

}  // namespace

base::Result<SaveOutcome> save_note(state::NoteBook& book, std::optional<std::uint32_t> id, std::string text,
                                    std::uint64_t now) {
    // Counts bytes, not characters, and comes before any change to the book.
    if (text.size() > kMaxNoteBytes) return base::fail("That note is too long to save. Split it into smaller notes.");
    if (id) {
        auto it = std::ranges::find(book.notes, *id, &state::Note::id);
        if (it != book.notes.end()) {
            // The same text again leaves `updated` as it was, and the false flag tells notes_save
            // to write nothing.
            if (it->text == text) return SaveOutcome{*it, false};
            it->text = std::move(text);
            it->updated = now;
            return SaveOutcome{*it, true};
        }
    }
    // Limits new notes alone: a note that exists was handled above, so it can still be edited in a
    // full book.
    if (book.notes.size() >= kMaxNotes) return base::fail("You have 2000 notes already. Delete some to make room.");
    std::uint32_t new_id = book.next_id;
    if (id) {
        // An id that is not in the book is kept, so saving a note that was deleted meanwhile
        // brings it back under its own id.
        new_id = *id;
    } else {
        // Guards against a `next_id` that lags behind the notes: with `next_id` 3 and a note 7,
        // the new note gets 8.
        for (const auto& note : book.notes) new_id = std::max(new_id, plus_one(note.id));
    }
    book.notes.push_back({new_id, std::move(text), now, now});
    // Moves forward only. After that new note 8 it is 9, and a note saved with the given id 4
    // leaves it at 9.
    book.next_id = std::max(book.next_id, plus_one(new_id));
    return SaveOutcome{book.notes.back(), true};
}

bool delete_note(state::NoteBook& book, std::uint32_t id) {
    return std::erase_if(book.notes, [id](const state::Note& note) { return note.id == id; }) > 0;
}

Answer notes_list(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    // Copies under a lock that ends with this statement, so the JSON is built without holding up a
    // save.
    std::vector<state::Note> notes = app.notes.lock()->notes;
    return list_value(notes);
}

Answer notes_save(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    json::Value answer;
    {
        auto book = app.notes.lock();
        auto saved = save_note(*book, context.args.opt_u32("id"), context.args.string("text"), base::unix_time_now_secs());
        if (!saved.ok()) return base::unexpected(std::move(saved).error());
        answer = state::note_to_value(saved->note);
        // An unchanged note is answered without touching the file or telling the manager.
        if (!saved->changed) return answer;
        if (context.window != events::kManagerWindow) {
            // A note from elsewhere (a quick capture) is whole: written at
            // once. Both under the notes lock: the file's saves queue in the
            // order of the changes, and the manager hears of them in that
            // order too.
            persist::save_note_book(app.paths.notes, *book);
            events::emit_to_manager(context.shell, "notes-changed", answer);
            return answer;
        }
    }
    // The manager saves as the user types: the file follows once the typing rests.
    persist::save_note_book_later(app.paths.notes, app.notes);
    return answer;
}

Answer notes_delete(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    auto book = app.notes.lock();
    // Written under the lock and just when a note was removed; an unknown id leaves the file alone
    // and still answers null.
    if (delete_note(*book, context.args.u32("id"))) persist::save_note_book(app.paths.notes, *book);
    return json::Value(nullptr);
}

}  // namespace commands::notes

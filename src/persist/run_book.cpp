/*
 * Converts the run switches between live state, a plain RunBook and JSON text. Reading is all or
 * nothing: one bad value fails the whole book, so a caller never gets a half-filled one.
 */
#include "persist/run_book.h"

#include "json/fields.h"
#include "persist/store.h"
#include "state/app_state.h"

namespace persist {

base::Result<RunBook> read_run_book(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    // Repeats are tolerated only below the top level: {"paused":true,"paused":false} is rejected,
    // while a repeat inside an unknown key's object passes, as that value is skipped anyway.
    options.allow_duplicate = [](const json::Path& path, std::string_view) { return !path.empty(); };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    if (!parsed->is_object()) return base::unexpected(json::type_error("run book", "struct RunBook", *parsed));
    // Starts from the defaults, so {} reads as everything off.
    RunBook book;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const auto& key = it.key();
        if (key == "paused")
            book.paused = TRY(json::as_bool(it.value(), key));
        else if (key == "hidden")
            book.hidden = TRY(json::as_bool(it.value(), key));
        else if (key == "dnd_until")
            book.dnd_until = TRY(json::as_uint<std::uint64_t>(it.value(), key));
        else if (key == "asked_access")
            book.asked_access = TRY(json::as_bool(it.value(), key));
    }
    return book;
}

std::string run_book_pretty(const RunBook& book) {
    json::Value o = json::Value::object();
    o["paused"] = book.paused;
    o["hidden"] = book.hidden;
    o["dnd_until"] = book.dnd_until;
    o["asked_access"] = book.asked_access;
    return json::write_pretty(o);
}

void save_run_book(const std::filesystem::path& path, const RunBook& book) {
    save_data_file(path, run_book_pretty(book));
}

RunBook run_book_of(const state::AppState& s) {
    // Values are matched by position, so their order must follow RunBook's fields; swapping two of
    // the bools would still compile.
    return {s.paused.load(), s.hidden.load(), s.dnd_until.load(), s.asked_access.load()};
}

void apply_run_book(state::AppState& s, const RunBook& book) {
    s.paused = book.paused;
    s.hidden = book.hidden;
    s.dnd_until = book.dnd_until;
    s.asked_access = book.asked_access;
}

void save_run_state(state::AppState& s) {
    // The state is read inside the function given to publish, not before the call, so the text
    // holds the values of the moment it is made.
    publish(s.paths.run, [&]() -> base::Result<std::string> { return run_book_pretty(run_book_of(s)); });
}

}  // namespace persist

/*
 * Writes the note book as JSON, reads it back strictly and removes notes without visible text.
 * Reading goes from text to a parsed tree, then to the list of notes and the next id, and the
 * first error at any step ends the read with no partial book. Blank notes pass the reader;
 * dropping them is a separate call on the finished book.
 */
#include "state/notes.h"

#include <algorithm>

#include "json/fields.h"

namespace state {

json::Value note_to_value(const Note& n) {
    json::Value o = json::Value::object();
    o["id"] = n.id;
    o["text"] = n.text;
    o["created"] = n.created;
    o["updated"] = n.updated;
    return o;
}

std::string note_compact(const Note& note) { return json::write_compact(note_to_value(note)); }

std::string note_book_pretty(const NoteBook& book) {
    json::Value o = json::Value::object();
    json::Value list = json::Value::array();
    for (const auto& n : book.notes) list.push_back(note_to_value(n));
    o["notes"] = std::move(list);
    o["nextId"] = book.next_id;
    return json::write_pretty(o);
}

namespace {

// Both accepted forms are first reduced to four pointers in kKeys order, so the conversions below
// need no second branch. `what` is the note's place, such as "notes[2]", and error texts extend
// it, as in "notes[2].id".
base::Result<Note> read_note(const json::Value& v, const std::string& what) {
    static constexpr std::string_view kKeys[] = {"id", "text", "created", "updated"};
    const json::Value* values[4] = {};
    if (v.is_object()) {
        for (std::size_t i = 0; i < 4; ++i) {
            auto it = v.find(std::string(kKeys[i]));
            // Only the four known keys are looked up, so an object may hold others, while the
            // array form must have exactly four values.
            if (it == v.end()) return base::fail(what + ": missing field `" + std::string(kKeys[i]) + "`");
            values[i] = &*it;
        }
    } else if (v.is_array()) {
        if (v.size() != 4) return base::fail(what + ": expected 4 values, got " + std::to_string(v.size()));
        for (std::size_t i = 0; i < 4; ++i) values[i] = &v[i];
    } else {
        return base::unexpected(json::type_error(what, "struct Note", v));
    }
    Note n;
    n.id = TRY(json::as_uint<std::uint32_t>(*values[0], what + ".id"));
    n.text = TRY(json::as_string(*values[1], what + ".text"));
    n.created = TRY(json::as_uint<std::uint64_t>(*values[2], what + ".created"));
    n.updated = TRY(json::as_uint<std::uint64_t>(*values[3], what + ".updated"));
    return n;
}

base::Result<std::vector<Note>> read_notes(const json::Value& v) {
    if (!v.is_array()) return base::unexpected(json::type_error("notes", "a list of notes", v));
    std::vector<Note> list;
    list.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) list.push_back(TRY(read_note(v[i], "notes[" + std::to_string(i) + "]")));
    return list;
}

}  // namespace

base::Result<NoteBook> read_note_book(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    // Repeats are refused in the root and in each note.
    options.allow_duplicate = [](const json::Path& path, std::string_view) {
        // The path is that of the object holding the repeat. An empty path is the root; "notes" or
        // index 0 followed by a note's index is a note, in the object and array form. A second
        // "text" in the first note has a path of two parts and is refused, while a repeat inside
        // an unknown root key's value is let through.
        if (path.empty()) return false;
        const bool in_notes = path[0].is("notes") || path[0].at(0);
        return !(in_notes && path.size() == 2);
    };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    const json::Value& root = *parsed;
    NoteBook book;
    if (root.is_object()) {
        // An absent key leaves the default: no notes, or a next id of 0.
        if (auto it = root.find("notes"); it != root.end()) book.notes = TRY(read_notes(*it));
        if (auto it = root.find("nextId"); it != root.end())
            book.next_id = TRY(json::as_uint<std::uint32_t>(*it, "nextId"));
    } else if (root.is_array()) {
        // Here position replaces the key: `[]` gives an empty book, and a single value sets the
        // notes and leaves the next id at 0.
        if (root.size() > 2) return base::fail("expected at most 2 values, got " + std::to_string(root.size()));
        if (root.size() > 0) book.notes = TRY(read_notes(root[0]));
        if (root.size() > 1) book.next_id = TRY(json::as_uint<std::uint32_t>(root[1], "nextId"));
    } else {
        return base::unexpected(json::type_error("note book", "struct NoteBook", root));
    }
    return book;
}

namespace {

// Unicode white space as UTF-8 sequences (beyond ASCII).
bool starts_with_unicode_space(std::string_view s, std::size_t i, std::size_t& len) {
    static constexpr std::string_view kSpaces[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    // Near the end of the text substr returns fewer bytes, so a cut-off sequence simply fails to
    // match. `len` is set only on a match.
    for (auto sp : kSpaces) {
        if (s.substr(i, sp.size()) == sp) {
            len = sp.size();
            return true;
        }
    }
    return false;
}

// Steps over one whole space sequence at a time and stops at the first other byte. Empty text
// counts as blank.
bool is_blank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        if (starts_with_unicode_space(s, i, len)) {
            i += len;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

void drop_blank_notes(NoteBook& book) {
    // The remaining notes keep their order, and next_id is left alone, so dropping notes does not
    // free their ids for reuse.
    std::erase_if(book.notes, [](const Note& n) { return is_blank(n.text); });
}

}  // namespace state

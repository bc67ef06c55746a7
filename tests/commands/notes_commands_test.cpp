/*
 * Checks how notes are saved, listed and deleted, at two levels. The first tests call save_note
 * and delete_note directly on a NoteBook value, with the time passed in as a plain number. The
 * later ones send notes_save, notes_list and notes_delete through the dispatcher from a named
 * window, then compare the reply, the book held by the application state, the notes file and the
 * events sent to the manager window. The file is written in the background, so a test has to wait
 * for the saver before it reads the file or concludes that none was written.
 */
#include "commands/notes/notes_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace commands::notes {
namespace {

using state::Note;
using state::NoteBook;

// --- the book rules, on a book alone ---------------------------------------

TEST(NoteBookRules, IdsOfNewNotes) {
    // One save into a given book: `id` is what the caller passes, none for a new note, and the two
    // want fields are the id the note gets and the book's next_id afterwards.
    struct Case {
        const char* what;
        NoteBook book;
        std::optional<std::uint32_t> id;
        std::uint32_t want_id;
        std::uint32_t want_next;
    };
    // A new note takes next_id or one past the highest id in the book, whichever is larger: ids 4
    // and 9 with next_id 0 give 10, and next_id becomes 11. A given id only ever raises next_id: 7
    // turns 5 into 8 but leaves 50 alone. At 4294967295, the largest 32-bit value, adding one
    // would wrap to 0, so the id stays there and the new note shares it with an existing one.
    const Case cases[] = {
        {"first note of a fresh book", {}, std::nullopt, 0, 1},
        {"past every id when nextId is behind", {{{4, "a", 1, 1}, {9, "b", 1, 1}}, 0}, std::nullopt, 10, 11},
        {"nextId when it is ahead", {{{4, "a", 1, 1}}, 20}, std::nullopt, 20, 21},
        {"an unknown id is kept as given", {{{4, "a", 1, 1}}, 5}, 7, 7, 8},
        {"a given id below nextId leaves nextId", {{{4, "a", 1, 1}}, 50}, 7, 7, 50},
        {"the last id saturates", {{{4294967295u, "a", 1, 1}}, 0}, std::nullopt, 4294967295u, 4294967295u},
    };
    for (const auto& c : cases) {
        // save_note changes the book it is given, so each case works on a copy.
        NoteBook book = c.book;
        auto saved = save_note(book, c.id, "new", 100);
        ASSERT_TRUE(saved.ok()) << c.what;
        // A new note has the time of the save, 100, as both its creation and its update time.
        EXPECT_EQ(saved->note, (Note{c.want_id, "new", 100, 100})) << c.what;
        EXPECT_EQ(book.notes.back(), saved->note) << c.what;
        EXPECT_EQ(book.next_id, c.want_next) << c.what;
    }
}

TEST(NoteBookRules, EditKeepsPlaceAndCreationAndAnIdenticalTextChangesNothing) {
    NoteBook book{{{1, "a", 10, 10}, {2, "b", 20, 20}}, 3};
    auto edited = save_note(book, 1, "a2", 50);
    ASSERT_TRUE(edited.ok());
    EXPECT_TRUE(edited->changed);
    // The edited note stays first and keeps its creation time 10; only the text and the update
    // time, now 50, differ.
    EXPECT_EQ(book.notes, (std::vector<Note>{{1, "a2", 10, 50}, {2, "b", 20, 20}}));

    // Saving the text a note already has, at time 60, must leave its update time at 20 and report
    // changed as false.
    auto same = save_note(book, 2, "b", 60);
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(same->changed);
    EXPECT_EQ(same->note, (Note{2, "b", 20, 20}));
    EXPECT_EQ(book.next_id, 3u);
}

TEST(NoteBookRules, TextLimitCountsBytes) {
    // Each character takes three bytes in UTF-8, so a check that counted characters would see
    // 100,000 here instead of 300,000.
    const std::string too_long_in_bytes = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "\xE2\x82\xAC";  // 300,000 bytes
        return s;
    }();
    struct Case {
        const char* what;
        std::optional<std::uint32_t> id;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"exactly the limit", std::nullopt, std::string(kMaxNoteBytes, 'a'), true},
        {"one byte more", std::nullopt, std::string(kMaxNoteBytes + 1, 'a'), false},
        {"one byte more on an existing note", 1, std::string(kMaxNoteBytes + 1, 'a'), false},
        {"few characters, many bytes", std::nullopt, too_long_in_bytes, false},
    };
    for (const auto& c : cases) {
        // The book already holds note 1, so the case that passes id 1 goes through an edit and the
        // others through a new note. The limit holds for both.
        NoteBook book{{{1, "a", 10, 10}}, 2};
        const NoteBook before = book;
        auto saved = save_note(book, c.id, c.text, 50);
        EXPECT_EQ(saved.ok(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(saved.error().message, "That note is too long to save. Split it into smaller notes.") << c.what;
            EXPECT_EQ(book, before) << c.what;
        }
    }
}

TEST(NoteBookRules, AFullBookRefusesNewNotesButTakesEdits) {
    NoteBook full;
    // Ids run from 0 to kMaxNotes - 1, so a note's id is also its index; the edit of id 3 below
    // relies on that to find notes[3].
    for (std::uint32_t i = 0; i < kMaxNotes; ++i) full.notes.push_back({i, "n", 1, 1});
    full.next_id = kMaxNotes;
    // Both ways of adding are tried: no id, and an id that no note has. The second counts as a new
    // note too, so it can't get past the limit.
    for (std::optional<std::uint32_t> id : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{99999}}) {
        NoteBook book = full;
        auto saved = save_note(book, id, "more", 5);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message, "You have 2000 notes already. Delete some to make room.");
        EXPECT_EQ(book, full);
    }
    NoteBook book = full;
    // An edit doesn't make the book longer, so a full book still accepts it.
    EXPECT_TRUE(save_note(book, 3, "edited", 5).ok());
    EXPECT_EQ(book.notes[3].text, "edited");
}

TEST(NoteBookRules, DeleteRemovesEveryNoteWithTheId) {
    // Nothing in a NoteBook keeps ids unique, so a delete has to go through the whole list and not
    // stop at the first match.
    NoteBook book{{{7, "a", 1, 1}, {3, "b", 1, 1}, {7, "c", 1, 1}}, 8};
    EXPECT_TRUE(delete_note(book, 7));
    EXPECT_EQ(book.notes, (std::vector<Note>{{3, "b", 1, 1}}));
    EXPECT_FALSE(delete_note(book, 7));
    // Deleting doesn't lower next_id, so a new note won't get the id of one just removed.
    EXPECT_EQ(book.next_id, 8u);
}

// --- the commands, through the dispatcher ------------------------------------

struct NotesCommands : ::testing::Test {
    // The order of these members matters: the dispatcher is built on the shell, and the state's
    // paths lie inside the temporary folder. Members are destroyed in reverse order, so the folder
    // goes last.
    testing_support::TempDir dir;
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));

    void SetUp() override {
        shell.manage(app);
        dispatcher.install();
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
        ASSERT_TRUE(shell.create_window({.label = "capture"}).ok());
    }
    // A write may still be pending when a test ends. Waiting here lets it finish before the
    // temporary folder is destroyed.
    void TearDown() override { persist::wait_for_saver(); }

    // `id` absent when nullopt.
    shell::Reply save(const std::string& window, std::optional<json::Value> id, const std::string& text) {
        // A missing id and an id of null are different requests: nullopt leaves the field out,
        // while json::Value(nullptr) sends it as null. Both ask for a new note.
        json::Value args = json::Value::object();
        if (id) args["id"] = std::move(*id);
        args["text"] = text;
        return shell.call_and_wait(window, "notes_save", std::move(args));
    }
    std::string notes_file() {
        // Without the wait, the read could come before the background write and find an older file
        // or none.
        persist::wait_for_saver();
        return testing_support::read_all(app->paths.notes);
    }
    std::size_t manager_events() { return shell.events_for("manager").size(); }
};

TEST_F(NotesCommands, SaveListAndTheFileAgree) {
    auto first = save("manager", json::Value(nullptr), "Buy milk");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.value["id"], 0);
    // The command takes the time from the clock, so the expected texts are built from the time in
    // the reply.
    const auto t = first.value["created"].get<std::uint64_t>();
    EXPECT_EQ(first.value["updated"], t);
    EXPECT_EQ(json::write_compact(first.value),
              R"({"id":0,"text":"Buy milk","created":)" + std::to_string(t) + R"(,"updated":)" + std::to_string(t) + "}");

    ASSERT_TRUE(save("manager", std::nullopt, "Second\n- [ ] item").ok);
    auto list = shell.call_and_wait("manager", "notes_list");
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value.size(), 2u);
    EXPECT_EQ(list.value[0]["text"], "Buy milk");
    EXPECT_EQ(list.value[1]["id"], 1);

    const std::string ts = std::to_string(t);
    const std::string file = notes_file();
    // The second note may carry a later second.
    const std::string t2 = std::to_string(list.value[1]["created"].get<std::uint64_t>());
    // The file is compared byte for byte: indentation of two spaces, the order of the fields,
    // nextId one past the last id, and no line break at the end.
    EXPECT_EQ(file, "{\n  \"notes\": [\n    {\n      \"id\": 0,\n      \"text\": \"Buy milk\",\n      \"created\": " + ts +
                        ",\n      \"updated\": " + ts + "\n    },\n    {\n      \"id\": 1,\n      \"text\": \"Second\\n- [ ] item\",\n"
                        "      \"created\": " + t2 + ",\n      \"updated\": " + t2 + "\n    }\n  ],\n  \"nextId\": 2\n}");
    // Reading the text back must give the same book as the one in memory.
    auto back = state::read_note_book(file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, app->notes.copy());
}

TEST_F(NotesCommands, AnUnchangedSaveWritesNothingAndTellsNobody) {
    // The book is put straight into the state, which writes no file, so a file found later could
    // only come from the save.
    app->notes.set({{{5, "same", 10, 20}}, 6});
    auto reply = save("capture", json::Value(5), "same");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(json::write_compact(reply.value), R"({"id":5,"text":"same","created":10,"updated":20})");
    // Waiting first makes the check mean something: a write still in the queue would otherwise go
    // unnoticed.
    persist::wait_for_saver();
    EXPECT_FALSE(std::filesystem::exists(app->paths.notes));
    EXPECT_EQ(manager_events(), 0u);
}

TEST_F(NotesCommands, OnlyAnotherWindowsSaveReachesTheManager) {
    ASSERT_TRUE(save("manager", json::Value(nullptr), "from the tab").ok);
    // The window that saves learns the result from its reply, so the manager gets no event for its
    // own save.
    EXPECT_EQ(manager_events(), 0u);

    auto reply = save("capture", json::Value(nullptr), "from capture");
    ASSERT_TRUE(reply.ok);
    auto events = shell.events_for("manager");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "notes-changed");
    // The event carries the same note as the reply.
    EXPECT_EQ(events[0].payload, reply.value);
    EXPECT_TRUE(shell.events_for("capture").empty());

    // A refused save raises nothing either.
    EXPECT_FALSE(save("capture", json::Value(nullptr), std::string(kMaxNoteBytes + 1, 'x')).ok);
    // The count is still 1, from the accepted save above.
    EXPECT_EQ(manager_events(), 1u);
}

TEST_F(NotesCommands, DeleteWritesOnlyWhenSomethingWent) {
    app->notes.set({{{7, "a", 1, 1}, {3, "b", 1, 1}, {7, "c", 1, 1}}, 8});
    // No note has id 9. That is still a success with a null value, but the file must not be
    // written.
    json::Value args = {{"id", 9}};
    auto none = shell.call_and_wait("manager", "notes_delete", args);
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.value.is_null());
    persist::wait_for_saver();
    EXPECT_FALSE(std::filesystem::exists(app->paths.notes));

    args["id"] = 7;
    ASSERT_TRUE(shell.call_and_wait("manager", "notes_delete", args).ok);
    auto back = state::read_note_book(notes_file());
    ASSERT_TRUE(back.ok());
    // Both notes with id 7 are gone from the file, and nextId is still 8.
    EXPECT_EQ(*back, (NoteBook{{{3, "b", 1, 1}}, 8}));
    EXPECT_EQ(manager_events(), 0u);
}

// A note longer than a save may carry (an older copy or a hand edit wrote
// it) is read whole, listed whole, refused when edited, and written back
// whole when another note changes the file.
TEST_F(NotesCommands, ANoteOverTheSaveLimitIsNeverCut) {
    std::string big;
    // Numbered lines with characters of two and three bytes, plus an ending of its own, make a cut
    // or a damaged character show up wherever it happens.
    for (int i = 0; big.size() < 4 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + " \xc3\xa9\xe2\x82\xac\n";
    big += "THE END";
    auto read = state::read_note_book(R"({"notes":[{"id":1,"text":)" + json::write_compact(json::Value(big)) +
                                      R"(,"created":5,"updated":6}],"nextId":2})");
    ASSERT_TRUE(read.ok()) << read.error().message;
    app->notes.set(*read);

    auto list = shell.call_and_wait("manager", "notes_list");
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.value[0]["text"], big);

    // The added character makes this a real change, since saving an identical text counts as no
    // change.
    auto edit = save("manager", json::Value(1), big + "!");
    EXPECT_FALSE(edit.ok);
    EXPECT_EQ(edit.error, "That note is too long to save. Split it into smaller notes.");
    persist::wait_for_saver();
    EXPECT_FALSE(std::filesystem::exists(app->paths.notes));

    // The whole book goes into the file on a save, so adding a small note also writes the big one
    // again.
    ASSERT_TRUE(save("manager", json::Value(nullptr), "small").ok);
    auto back = state::read_note_book(notes_file());
    ASSERT_TRUE(back.ok()) << back.error().message;
    ASSERT_EQ(back->notes.size(), 2u);
    // The big note comes back with its full text and its old times, 5 and 6.
    EXPECT_EQ(back->notes[0], (Note{1, big, 5, 6}));
}

TEST_F(NotesCommands, BadArgumentsAreRefusedBeforeAnythingChanges) {
    // The two numeric ids lie just outside the unsigned 32-bit range. Converted without a check,
    // -1 would become 4294967295 and 4294967296 would become 0, both valid ids.
    const json::Value cases[] = {
        json::Value::object(),                       // no text
        {{"id", "3"}, {"text", "a"}},                // id of the wrong kind
        {{"id", -1}, {"text", "a"}},                 // negative id
        {{"id", 4294967296ull}, {"text", "a"}},      // out of range
        {{"text", 12}},                              // text of the wrong kind
    };
    for (const auto& args : cases) {
        auto reply = shell.call_and_wait("manager", "notes_save", args);
        EXPECT_FALSE(reply.ok) << json::write_compact(args);
        EXPECT_FALSE(reply.error.empty());
    }
    EXPECT_TRUE(app->notes.copy().notes.empty());
    // A delete has no default for a missing id, unlike a save, where leaving it out means a new
    // note.
    EXPECT_FALSE(shell.call_and_wait("manager", "notes_delete").ok);
}

}  // namespace
}  // namespace commands::notes

/*
 * Covers the smaller saved records: notes, care, game and buddy books, along with import reports
 * and the list of notices. For the saved books it compares written text with literals, reads
 * written text back, and runs tables of accepted and refused inputs through the readers. The
 * reading rules are largely common to them: unknown keys are skipped, repeated field names are
 * refused, and a record may be given as an array by position. Notices are the one part here with
 * state that outlives a test.
 */
#include <functional>

#include <gtest/gtest.h>

#include "state/buddy.h"
#include "state/care.h"
#include "state/game.h"
#include "state/imports.h"
#include "state/notes.h"
#include "state/notices.h"

namespace {

using state::Note;
using state::NoteBook;

TEST(NotesFile, EmptyBookLayout) {
    EXPECT_EQ(state::note_book_pretty({}), "{\n  \"notes\": [],\n  \"nextId\": 0\n}");
}

TEST(NotesFile, OneNoteLayoutAndCompactForm) {
    // A note is listed as id, text, created, updated; the 1 after the notes is the next free id.
    NoteBook book{{{0, "Buy milk", 1718000000, 1718000425}}, 1};
    EXPECT_EQ(state::note_book_pretty(book),
              "{\n"
              "  \"notes\": [\n"
              "    {\n"
              "      \"id\": 0,\n"
              "      \"text\": \"Buy milk\",\n"
              "      \"created\": 1718000000,\n"
              "      \"updated\": 1718000425\n"
              "    }\n"
              "  ],\n"
              "  \"nextId\": 1\n"
              "}");
    EXPECT_EQ(state::note_compact(book.notes[0]),
              R"({"id":0,"text":"Buy milk","created":1718000000,"updated":1718000425})");
}

TEST(NotesFile, RoundTripKeepsAwkwardTexts) {
    // Mixes quotes, a backslash, a newline, a tab, two- and four-byte UTF-8 and the control byte
    // 01, with times and ids at the top of their 64-bit and 32-bit ranges.
    NoteBook book{{{7, "# Title\n\"quoted\" \\ back\tslash caf\xC3\xA9 \xF0\x9F\x90\xB1\x01", 18446744073709551615u, 5},
                   {4294967295u, "", 0, 0}},
                  4294967295u};
    auto back = state::read_note_book(state::note_book_pretty(book));
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, book);
}

TEST(NotesFile, ReadingRules) {
    struct Case {
        const char* text;
        bool ok;
        // Optional: a case without a check asks just whether the text is accepted.
        std::function<void(const NoteBook&)> check = nullptr;
    };
    // A book may miss its fields, but a note needs all four. Types are strict: 1.0, -1 and
    // 4294967296 are no valid ids, and null is no text. An array with more elements than fields,
    // trailing text and a leading byte order mark are refused as well.
    const Case cases[] = {
        {"{}", true, [](const NoteBook& b) { EXPECT_EQ(b, NoteBook{}); }},
        {"[]", true},
        {R"([[[1,"a",2,3]],9])", true,
         [](const NoteBook& b) {
             EXPECT_EQ(b.notes.at(0), (Note{1, "a", 2, 3}));
             EXPECT_EQ(b.next_id, 9u);
         }},
        {R"({"notes":[{"id":1,"text":"a","created":2,"updated":3,"pinned":true}],"other":[1]})", true},
        {R"({"notes":[],"nextId":1,"nextId":2})", false},
        {R"({"notes":[{"id":1,"id":2,"text":"a","created":2,"updated":3}]})", false},
        {R"({"notes":[{"id":1,"text":"a","created":2}]})", false},
        {R"({"notes":[{"id":1.0,"text":"a","created":2,"updated":3}]})", false},
        {R"({"notes":[{"id":-1,"text":"a","created":2,"updated":3}]})", false},
        {R"({"notes":[{"id":4294967296,"text":"a","created":2,"updated":3}]})", false},
        {R"({"notes":[{"id":1,"text":null,"created":2,"updated":3}]})", false},
        {R"({"notes":[[1,"a",2]]})", false},
        {R"({"nextId":"1"})", false},
        {R"({"notes":null})", false},
        {R"([[],0,1])", false},
        {"{} {}", false},
        {"\xEF\xBB\xBF{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = state::read_note_book(c.text);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "accepted" : r.error().message);
        // Calling an empty std::function throws, hence the test of c.check before the call.
        if (r.ok() && c.check) c.check(*r);
    }
}

TEST(NotesFile, BlankNotesAreDropped) {
    // Blank includes Unicode spaces: E3 80 80 is the ideographic space and C2 A0 the no-break
    // space. Three of the four notes go, but next_id stays 4, so new ids do not start over from
    // the notes left.
    NoteBook book{{{0, " \n\t", 1, 1}, {1, "keep", 1, 1}, {2, "\xE3\x80\x80\xC2\xA0", 1, 1}, {3, "", 1, 1}}, 4};
    state::drop_blank_notes(book);
    ASSERT_EQ(book.notes.size(), 1u);
    EXPECT_EQ(book.notes[0].id, 1u);
    EXPECT_EQ(book.next_id, 4u);
}

TEST(CareFile, FormsAndRoundTrip) {
    state::CareBook book;
    book.pets["l_cat"] = state::kDefaultNeeds;
    // The last need is 150, above the 100 of its neighbour; the round trip has to keep it as it
    // is, not cut it down.
    book.pets["l_dog"] = {12.5, 0.0, 100.0, 150.0, true};
    book.saved_at = 1718000000;
    std::string needs;
    state::write_needs_compact(needs, state::kDefaultNeeds);
    EXPECT_EQ(needs, R"({"food":80.0,"energy":85.0,"fun":70.0,"bond":0.0,"asleep":false})");
    auto back = state::read_care_book(state::care_book_pretty(book));
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, book);
    EXPECT_EQ(state::care_book_pretty({}), "{\n  \"pets\": {},\n  \"savedAt\": 0\n}");
}

TEST(CareFile, ReadingRules) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The book's own fields may be missing, but a pet needs all five values, by name or by
    // position. Food of 140 is accepted, so reading sets no upper limit of 100, and asleep must be
    // a boolean, not 0.
    const Case cases[] = {
        {"{}", true},
        {R"({"pets":{},"savedAt":0})", true},
        {R"([{"k":[1,2,3,4,false]},5])", true},
        {R"({"pets":{"k":{"food":140,"energy":1,"fun":1,"bond":1,"asleep":false,"x":1}}})", true},
        {R"({"pets":{"k":{"food":1,"energy":1,"fun":1,"asleep":false}}})", false},
        {R"({"pets":{"k":{"food":1,"food":2,"energy":1,"fun":1,"bond":1,"asleep":false}}})", false},
        {R"({"pets":{"k":[1,2,3,4]}})", false},
        {R"({"pets":{"k":[1,2,3,4,0]}})", false},
        {R"({"savedAt":-1})", false},
        {R"({"savedAt":1.5})", false},
        {R"({"savedAt":1,"savedAt":2})", false},
        {R"({"other":{"a":1,"a":2}})", true},
        {"[{},0,1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = state::read_care_book(c.text);
        EXPECT_EQ(r.ok(), c.ok) << (r.ok() ? "accepted" : r.error().message);
    }
}

TEST(GameAndBuddyFiles, RecordsSurviveARoundTrip) {
    auto game = state::read_game_state(R"({"version":3,"gold":12.5,"heroes":{"l_cat":{"level":4}},"salt":99})");
    ASSERT_TRUE(game.ok()) << game.error().message;
    EXPECT_EQ(game->gold, 12.5);
    // Writing and reading again must change nothing, even though the first text held just a few of
    // the keys.
    auto again = state::read_game_state(state::game_state_pretty(*game));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *game);
    EXPECT_FALSE(state::read_game_state(R"({"version":-3})").ok());
    EXPECT_FALSE(state::read_game_state("null").ok());

    // Here too a partial record is accepted, also inside the nested water object, while a repeated
    // day is refused.
    auto buddy = state::read_buddy_book(R"({"day":"2026-03-07","water":{"ml":250}})");
    ASSERT_TRUE(buddy.ok());
    EXPECT_EQ(buddy->day, "2026-03-07");
    EXPECT_FALSE(state::read_buddy_book(R"({"day":"a","day":"a"})").ok());
    EXPECT_FALSE(state::read_buddy_book("null").ok());
}

TEST(ImportReports, JsonForm) {
    // The three lists are, in order, the imported keys, the errors as path and message, and the
    // conflicts as path, id and display name.
    state::ImportReport r{{"l_cat"}, {{"/x.zip", "Bad zip."}}, {{"/y", "cat", "Cat"}}};
    EXPECT_EQ(json::write_compact(state::import_report_to_value(r)),
              R"({"imported":["l_cat"],"errors":[{"path":"/x.zip","message":"Bad zip."}],)"
              R"("conflicts":[{"path":"/y","id":"cat","displayName":"Cat"}]})");
}

TEST(Notices, KeepOrderAndClear) {
    // The notices belong to the process, not to an object, so entries left by an earlier test have
    // to go first.
    state::clear_notices();
    state::push_notice("one");
    state::push_notice("two");
    EXPECT_EQ(state::copy_notices(), (std::vector<std::string>{"one", "two"}));
    state::clear_notices();
    EXPECT_TRUE(state::copy_notices().empty());
}

}  // namespace

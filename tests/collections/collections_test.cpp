// Collections: names, ids, order and membership, and the edit_collections
// command around them.
#include "collections/collections.h"

#include <gtest/gtest.h>

#include "commands/manager_fixture.h"

namespace collections {
namespace {

using settings::Collection;

// Ids are id0, id1 and so on, following the position in the list; the collections are unfolded and
// hold no pets.
std::vector<Collection> named(std::vector<std::string> names) {
    std::vector<Collection> list;
    for (std::size_t i = 0; i < names.size(); ++i) list.push_back({"id" + std::to_string(i), names[i], false, {}});
    return list;
}

TEST(CollectionNames, CleanedCutAndNumberedAgainstTheOthers) {
    struct Case {
        std::vector<std::string> existing;
        std::string asked;
        // Index in existing of the collection being renamed. Its own name does not count as taken,
        // so Cats can become cATS without a number.
        std::optional<std::size_t> excluded;
        std::string stored;
    };
    // 45 letters, 5 over the limit of 40. The number is added after the cut, so a stored name can
    // be 42 long.
    const std::string forty_five = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs";
    // Blank names fall back to a default, clashes ignore case for ASCII letters only, and
    // numbering starts at 2 and goes up until a name is free.
    const std::vector<Case> cases = {
        {{}, "", std::nullopt, "New collection"},
        {{}, "   ", std::nullopt, "New collection"},
        {{"New collection"}, "", std::nullopt, "New collection 2"},
        {{"New collection", "New collection 2"}, "", std::nullopt, "New collection 3"},
        // The first candidate clashes with the second, "... 2" then with the first.
        {{"New collection 2", "New collection"}, "New collection", std::nullopt, "New collection 3"},
        {{"Cats"}, "CATS", std::nullopt, "CATS 2"},
        {{"\xC3\x9C" "ber"}, "\xC3\xBC" "ber", std::nullopt, "\xC3\xBC" "ber"},  // non-ASCII case counts
        {{"Cats"}, "cATS", 0, "cATS"},                                         // its own old name
        {{}, forty_five, std::nullopt, forty_five.substr(0, 40)},
        {{forty_five.substr(0, 40)}, forty_five, std::nullopt, forty_five.substr(0, 40) + " 2"},
        {{}, "  Dogs\x01  ", std::nullopt, "Dogs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unique_collection_name(c.asked, named(c.existing), c.excluded), c.stored) << c.asked;
    }
}

TEST(CollectionActions, ReadingRefusesMalformedActions) {
    // Each text is valid JSON, so the refusal comes from the action reader. It wants an object
    // with a known type in exact case and the fields that type needs. A delta must be a whole
    // number in 32-bit signed range: 2147483648 is one too many.
    const std::vector<const char*> bad = {
        R"("create")",
        R"({"name": "x"})",
        R"({"type": "Create", "name": "x"})",
        R"({"type": "create"})",
        R"({"type": "rename", "id": "a"})",
        R"({"type": "reorder", "id": "a", "delta": 2147483648})",
        R"({"type": "reorder", "id": "a", "delta": 1.5})",
        R"({"type": "setCollapsed", "id": null})",
        R"({"type": "assign", "petKey": 3})",
        R"({"type": "assignMany", "petKeys": "l_a"})",
    };
    for (const char* text : bad) EXPECT_FALSE(read_collection_action(json::parse(text).value()).ok()) << text;
    // Optional fields may be left out or, like petKey in create, be null. The delta here is the
    // lowest 32-bit value and still valid.
    const std::vector<const char*> good = {
        R"({"type": "create", "name": "x"})",
        R"({"type": "create", "name": "x", "petKey": null})",
        R"({"type": "reorder", "id": "a", "delta": -2147483648})",
        R"({"type": "setCollapsed", "collapsed": true})",
        R"({"type": "assign", "petKey": "l_a"})",
    };
    for (const char* text : good) EXPECT_TRUE(read_collection_action(json::parse(text).value()).ok()) << text;
}

// Three collections whose ids are single letters, so order() can show their sequence as a string
// such as abc. The last one is empty.
settings::Settings three() {
    settings::Settings s;
    s.collections = {{"a", "A", false, {"l_1", "l_2"}}, {"b", "B", false, {"l_3"}}, {"c", "C", false, {}}};
    return s;
}

std::string order(const settings::Settings& s) {
    std::string ids;
    for (const auto& c : s.collections) ids += c.id;
    return ids;
}

// Unwraps both results without a check, so it is meant for texts the reader accepts.
CollectionAction act(const char* text) { return read_collection_action(json::parse(text).value()).value(); }

TEST(CollectionActions, ReorderStopsAtTheEnds) {
    struct Case {
        const char* action;
        std::string order;
    };
    // A move past either end stops there: b moved by 5 from the middle gives acb, and the lowest
    // possible delta puts c first. An unknown id changes nothing.
    const std::vector<Case> cases = {
        {R"({"type":"reorder","id":"a","delta":-1})", "abc"},
        {R"({"type":"reorder","id":"c","delta":1})", "abc"},
        {R"({"type":"reorder","id":"b","delta":5})", "acb"},
        {R"({"type":"reorder","id":"c","delta":-2147483648})", "cab"},
        {R"({"type":"reorder","id":"a","delta":1})", "bac"},
        {R"({"type":"reorder","id":"zz","delta":1})", "abc"},
    };
    for (const Case& c : cases) {
        // A fresh start for each case, or the moves would add up.
        settings::Settings s = three();
        apply_collection_action(s, act(c.action), "");
        EXPECT_EQ(order(s), c.order) << c.action;
    }
}

TEST(CollectionActions, MembershipMovesAndFolding) {
    settings::Settings s = three();
    // Create with a pet that sits elsewhere: moved, and the id is the answer.
    EXPECT_EQ(apply_collection_action(s, act(R"({"type":"create","name":"New","petKey":"l_3"})"), "0badc0de"),
              std::optional<std::string>("0badc0de"));
    // A pet sits in one collection at a time, so l_3 has left b. The new collection was appended,
    // which puts it at index 3.
    EXPECT_TRUE(s.collections[1].pets.empty());
    EXPECT_EQ(s.collections[3].pets, std::vector<std::string>{"l_3"});

    // l_2 is moved out of a, while l_9 was in no collection and is simply added; both keep the
    // order of the request.
    apply_collection_action(s, act(R"({"type":"assignMany","petKeys":["l_2","l_9"],"collectionId":"c"})"), "");
    EXPECT_EQ(s.collections[0].pets, std::vector<std::string>{"l_1"});
    EXPECT_EQ(s.collections[2].pets, (std::vector<std::string>{"l_2", "l_9"}));

    // A null collection and an unknown one have the same effect: the pet leaves its collection and
    // joins no other.
    for (const char* unsort : {R"({"type":"assign","petKey":"l_2","collectionId":null})",
                               R"({"type":"assign","petKey":"l_9","collectionId":"nope"})"}) {
        apply_collection_action(s, act(unsort), "");
    }
    EXPECT_TRUE(s.collections[2].pets.empty());

    // A null id means the unsorted group, whose flag is kept in the settings and not in a
    // collection.
    apply_collection_action(s, act(R"({"type":"setCollapsed","id":null,"collapsed":true})"), "");
    EXPECT_TRUE(s.unsorted_collapsed);
    EXPECT_FALSE(s.collections[0].collapsed);
    apply_collection_action(s, act(R"({"type":"setCollapsed","id":"a","collapsed":true})"), "");
    EXPECT_TRUE(s.collections[0].collapsed);

    // Renaming follows the same clash rule as creating: A is taken by the first collection, so b
    // becomes A 2.
    apply_collection_action(s, act(R"({"type":"rename","id":"b","name":"A"})"), "");
    EXPECT_EQ(s.collections[1].name, "A 2");

    for (const char* id : {"a", "b", "c", "0badc0de"}) {
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for act() to parse it.
        apply_collection_action(s, act((std::string(R"({"type":"delete","id":")") + id + "\"}").c_str()), "");
    }
    EXPECT_TRUE(s.collections.empty());
}

TEST(CollectionIds, EightLowerCaseHexDigits) {
    const std::string id = new_collection_id();
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

using EditCollections = commands::testing::ManagerFixture;

TEST_F(EditCollections, AnswersTheNewIdAndAlwaysSavesAndAnnounces) {
    const shell::Reply created = call("edit_collections", {{"action", {{"type", "create"}, {"name", "Cats"}}}});
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_TRUE(created.value.is_string());
    const std::string id = created.value.get<std::string>();
    EXPECT_EQ(app->settings.copy().collections.at(0).id, id);

    // Assigning no pets changes nothing and answers null, yet it still announces, hence two events
    // for two calls below.
    const shell::Reply nothing = call("edit_collections", {{"action", {{"type", "assignMany"}, {"petKeys", json::Value::array()}}}});
    ASSERT_TRUE(nothing.ok);
    EXPECT_TRUE(nothing.value.is_null());
    EXPECT_EQ(manager_events("settings-changed").size(), 2u);
    EXPECT_NE(file(app->paths.settings).find("\"Cats\""), std::string::npos);

    // Drops the two earlier events, so the empty list at the end speaks for the refused call
    // alone.
    shell.clear_records();
    const shell::Reply bad = call("edit_collections", {{"action", {{"type", "explode"}}}});
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.starts_with("invalid args `action` for command `edit_collections`: ")) << bad.error;
    EXPECT_TRUE(shell.events_for("manager").empty());
}

}  // namespace
}  // namespace collections

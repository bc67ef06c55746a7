// Renaming pets and turning animation pets round: pet.json rewritten with
// sorted keys, the pet reloaded, its windows and the manager told.
#include "commands/manager/pet_edits.h"

#include <gtest/gtest.h>

#include "commands/manager_fixture.h"
#include "library/test_files.h"

namespace commands::manager {
namespace {

namespace fs = std::filesystem;
using PetEdits = testing::ManagerFixture;

// The library stays locked until the name has been copied out, so the caller gets a string of its
// own. The key has to name a loaded pet, as the found entry is read straight away.
std::string display_name(state::AppState& app, const std::string& key) {
    auto lib = app.library.lock();
    return library::find_pet(*lib, key)->view.display_name;
}

TEST_F(PetEdits, RenameRewritesPetJsonSortedAndPretty) {
    const std::string key = add_codex_pet("mochi");
    const fs::path manifest = pet_dir(key) / "pet.json";
    // The file is replaced behind the library's back, with unsorted keys and the extension object
    // under its former name. The expected text below is made of these keys, so the command has to
    // start from the file on disk and not from what the library loaded earlier.
    library::write_bytes(manifest, R"({"spriteVersionNumber":1,"id":"mochi","displayName":"Mochi","description":"soft","spritesheetPath":"spritesheet.png","glimmox":{"z":1}})");
    const std::uint32_t channel = put_out(key, "0000000a");
    shell.clear_records();

    // Cleaning takes off the outer spaces and the right-to-left mark U+200F but keeps the single
    // space inside, which gives "Sir Mochi".
    const shell::Reply reply = call("rename_pet", {{"key", key}, {"name", "  Sir Mochi\u200F  "}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // Comparing the whole text pins the layout byte for byte: two spaces of indent, no newline at
    // the end, and the extension object sorted under its present name, between "id" and
    // "spriteVersionNumber".
    EXPECT_EQ(library::read_bytes(manifest),
              "{\n  \"description\": \"soft\",\n  \"displayName\": \"Sir Mochi\",\n  \"id\": \"mochi\",\n"
              "  \"purrlocke\": {\n    \"z\": 1\n  },\n  \"spriteVersionNumber\": 1,\n"
              "  \"spritesheetPath\": \"spritesheet.png\"\n}");
    // The new text goes through this neighbouring file, which must not be left behind once the
    // rename is done.
    EXPECT_FALSE(fs::exists(pet_dir(key) / "pet.json.tmp"));
    EXPECT_EQ(display_name(*app, key), "Sir Mochi");

    const auto texts = shell.channel_texts(channel);
    ASSERT_EQ(texts.size(), 1u);
    // The message carries more of the pet than the test spells out, so its start is matched here
    // and the new name is looked for on its own.
    EXPECT_TRUE(texts[0].starts_with(R"({"type":"reload","pet":{"key":"l_mochi")")) << texts[0];
    EXPECT_NE(texts[0].find("Sir Mochi"), std::string::npos);
    EXPECT_EQ(manager_event_names(), std::vector<std::string>{"library-changed"});
}

TEST_F(PetEdits, RenameCleansTheNameAndRefusesAnEmptyOne) {
    const std::string key = add_codex_pet("mochi");
    // A name that is too long is shortened, not refused: 70 letters go in and the first 64 are
    // kept.
    ASSERT_TRUE(call("rename_pet", {{"key", key}, {"name", std::string(70, 'x')}}).ok);
    EXPECT_EQ(display_name(*app, key), std::string(64, 'x'));

    // Read after the long rename, so it holds the 64 letters, and the refusals below must leave
    // exactly that.
    const std::string before = library::read_bytes(pet_dir(key) / "pet.json");
    struct Case {
        std::string key, name, error;
    };
    // Space, tab and the control character clean away to nothing, so emptiness is judged on the
    // cleaned name and not on the text as sent.
    const std::vector<Case> cases = {
        {key, " \t\x01 ", "the name can't be empty"},
        {"l_nobody", "   ", "the name can't be empty"},  // the name is checked first
        {"l_nobody", "Rex", "pet not found: l_nobody"},
    };
    shell.clear_records();
    for (const Case& c : cases) {
        const shell::Reply reply = call("rename_pet", {{"key", c.key}, {"name", c.name}});
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_EQ(library::read_bytes(pet_dir(key) / "pet.json"), before);
    EXPECT_TRUE(shell.events_for("manager").empty());
}

TEST_F(PetEdits, AManifestThatIsNoObjectIsNeverWritten) {
    const std::string key = add_codex_pet("mochi");
    const fs::path manifest = pet_dir(key) / "pet.json";
    // The first two are valid JSON without being an object, and the third does not parse at all.
    // None has a place to put a key, so both commands must fail and leave the bytes as they were.
    for (const char* text : {"[1, 2]", "\"x\"", "{broken"}) {
        library::write_bytes(manifest, text);
        EXPECT_FALSE(call("rename_pet", {{"key", key}, {"name", "Rex"}}).ok) << text;
        EXPECT_FALSE(call("set_pet_facing", {{"key", key}, {"faces", "left"}}).ok) << text;
        EXPECT_EQ(library::read_bytes(manifest), text);
    }
    // The library lock was given back each time.
    EXPECT_TRUE(in_library(key));
}

TEST_F(PetEdits, SetFacingTurnsAnAnimationPetAndMovesTheLegacyObject) {
    const std::string key = add_animation_pet("hop");
    const fs::path manifest = pet_dir(key) / "pet.json";
    // Write the extension object under its former name.
    json::Value v = json::parse(library::read_bytes(manifest)).value();
    // Copied before the old key is erased, since the other order would leave nothing to copy. Only
    // the file changes; the library still holds the pet as it was loaded.
    v["glimmox"] = v["purrlocke"];
    v.erase("purrlocke");
    library::write_bytes(manifest, json::write_compact(v));
    const std::uint32_t channel = put_out(key, "0000000a");
    shell.clear_records();

    ASSERT_TRUE(call("set_pet_facing", {{"key", key}, {"faces", "left"}}).ok);
    const json::Value after = json::parse(library::read_bytes(manifest)).value();
    // The former key has to go when the present one appears, or the manifest would carry two
    // extension objects that could disagree.
    EXPECT_FALSE(after.contains("glimmox"));
    EXPECT_EQ(after["purrlocke"]["animation"]["faces"], "left");
    {
        // The block gives the lock back before the calls further down, which have to change this
        // same library entry.
        auto lib = app->library.lock();
        EXPECT_EQ(library::find_pet(*lib, key)->view.layout.animation->faces, library::Facing::Left);
    }
    EXPECT_EQ(shell.channel_texts(channel).size(), 1u);
    EXPECT_EQ(manager_event_names(), std::vector<std::string>{"library-changed"});

    // The same facing again rewrites all the same; the other way back.
    ASSERT_TRUE(call("set_pet_facing", {{"key", key}, {"faces", "left"}}).ok);
    ASSERT_TRUE(call("set_pet_facing", {{"key", key}, {"faces", "right"}}).ok);
    EXPECT_EQ(json::parse(library::read_bytes(manifest)).value()["purrlocke"]["animation"]["faces"], "right");
}

TEST_F(PetEdits, SetFacingRefusals) {
    const std::string codex = add_codex_pet("mochi");
    const std::string before = library::read_bytes(pet_dir(codex) / "pet.json");
    struct Case {
        json::Value args;
        std::string error;
    };
    // Arguments are decoded before the pet is looked at: "up" on a codex pet gives the decoding
    // error, not the one about GIF/WebP pets.
    const std::vector<Case> cases = {
        {{{"key", codex}, {"faces", "left"}}, "only GIF/WebP pets have a facing"},
        {{{"key", "l_nobody"}, {"faces", "left"}}, "pet not found: l_nobody"},
        {{{"key", codex}, {"faces", "up"}},
         "invalid args `faces` for command `set_pet_facing`: unknown variant `up`, expected `right` or `left`"},
        {{{"key", codex}}, "command set_pet_facing missing required key faces"},
    };
    for (const Case& c : cases) {
        const shell::Reply reply = call("set_pet_facing", c.args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, c.error);
    }
    EXPECT_EQ(library::read_bytes(pet_dir(codex) / "pet.json"), before);
}

TEST_F(PetEdits, OutsidePetsAreReadOnly) {
    const fs::path folder = write_outside_pet("ember", "ember");
    // The pet was written straight to disk, so the library learns of it through this rescan.
    ASSERT_TRUE(call("rescan").ok);
    // Taking the first key relies on the outside pet being the first entry, so another pet added
    // to this test could change which one is meant. The lock lasts for this statement only.
    const std::string key = app->library.lock()->pets.begin()->first;
    const std::string before = library::read_bytes(folder / "pet.json");
    // Both requests are well formed, so the refusal comes from where the pet lives and not from
    // the arguments.
    for (const auto& [command, args] : std::vector<std::pair<std::string, json::Value>>{
             {"rename_pet", {{"key", key}, {"name", "Rex"}}}, {"set_pet_facing", {{"key", key}, {"faces", "left"}}}}) {
        const shell::Reply reply = call(command, args);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, "pets in ~/.codex/pets are read-only here");
    }
    EXPECT_EQ(library::read_bytes(folder / "pet.json"), before);
    EXPECT_FALSE(fs::exists(folder / "pet.json.tmp"));
}

TEST_F(PetEdits, ALinkInPlaceOfTheTemporaryFileIsNotWrittenThrough) {
    const std::string key = add_codex_pet("mochi");
    dir.write("outside.txt", "untouched");
    // The link sits where the rewrite puts its temporary file. Opening that path in the ordinary
    // way would follow the link and overwrite outside.txt, so the rename has to fail instead.
    fs::create_symlink(dir / "outside.txt", pet_dir(key) / "pet.json.tmp");
    EXPECT_FALSE(call("rename_pet", {{"key", key}, {"name", "Rex"}}).ok);
    EXPECT_EQ(testing_support::read_all(dir / "outside.txt"), "untouched");
}

TEST_F(PetEdits, TwoRenamesAtOnceBothAnswer) {
    const std::string a = add_codex_pet("a");
    const std::string b = add_codex_pet("b");
    // The second rename is sent before the first answer is waited for, so the two may overlap. If
    // one kept the library locked, the waits below would not end.
    auto first = shell.call("manager", "rename_pet", {{"key", a}, {"name", "Ay"}});
    auto second = shell.call("manager", "rename_pet", {{"key", b}, {"name", "Bee"}});
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    EXPECT_EQ(display_name(*app, a), "Ay");
    EXPECT_EQ(display_name(*app, b), "Bee");
}

}  // namespace
}  // namespace commands::manager

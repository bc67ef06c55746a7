// Notices, outside links by key, a pet's folder in the file manager, the
// app actions and the import dialog.
#include "commands/manager/links.h"

#include <gtest/gtest.h>

#include "commands/manager_fixture.h"
#include "config/build_settings.h"
#include "state/notices.h"

namespace commands::manager {
namespace {

namespace fs = std::filesystem;
using Links = testing::ManagerFixture;

// Targets are matched as exact keys: an address, a key in other capitals and an empty string are
// all refused before the opener is reached. The pets folder is created first because
// "codex-folder" is refused while that folder is missing.
TEST_F(Links, OpenExternalOpensOnlyFixedPlacesByKey) {
    fs::create_directories(dir / "codex-pets");
    struct Case {
        std::string target;
        std::optional<std::string> opened;  // none: refused
        std::string error;
    };
    const std::vector<Case> cases = {
        {"gallery-site", std::string(PURRLOCKE_GALLERY_ORIGIN) + "/", ""},
        {"cc-by", "https://creativecommons.org/licenses/by/4.0/", ""},
        {"codex-folder", (dir / "codex-pets").string(), ""},
        {"data-folder", (dir / "data").string(), ""},
        {"https://example.org", std::nullopt, "unknown link"},
        {"Gallery-Site", std::nullopt, "unknown link"},
        {"", std::nullopt, "unknown link"},
    };
    for (const Case& c : cases) {
        // The fixture's opener appends to one list for the whole test, so without this the second
        // accepted case would find two entries.
        opened.clear();
        const shell::Reply reply = call("open_external", {{"target", c.target}});
        if (c.opened) {
            EXPECT_TRUE(reply.ok) << c.target << ": " << reply.error;
            // Comparing the whole list catches a second opening as well as a wrong target.
            EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
        } else {
            EXPECT_FALSE(reply.ok) << c.target;
            EXPECT_EQ(reply.error, c.error);
            EXPECT_TRUE(opened.empty());
        }
    }
}

TEST_F(Links, NotificationSettingsAreTheDesktopsOwnPage) {
    auto* services = shell.try_state<events::DesktopServices>();
    // An empty hook stands for a desktop without such a page. The hook is changed on the object
    // the shell already manages, so the next call sees it.
    services->open_notification_settings = nullptr;
    EXPECT_EQ(call("open_external", {{"target", "notification-settings"}}).error,
              "This desktop has no notification settings to open.");
    int opened_settings = 0;
    services->open_notification_settings = [&]() -> base::Status {
        ++opened_settings;
        return {};
    };
    EXPECT_TRUE(call("open_external", {{"target", "notification-settings"}}).ok);
    EXPECT_EQ(opened_settings, 1);
    EXPECT_TRUE(opened.empty()) << "no address goes to the opener";
}

// The folder can be missing in two ways, with one answer for both: the fixture sets the path but
// creates no folder, and later no path is set at all.
TEST_F(Links, CodexFolderThatDoesNotExistIsNotOpened) {
    const shell::Reply missing = call("open_external", {{"target", "codex-folder"}});
    EXPECT_EQ(missing.error, "~/.codex/pets doesn't exist yet");
    // The lock is a temporary that ends with this statement, so it is not held while the next call
    // runs.
    app->library.lock()->folders.codex_dir.reset();
    EXPECT_EQ(call("open_external", {{"target", "codex-folder"}}).error, "~/.codex/pets doesn't exist yet");
    EXPECT_TRUE(opened.empty());
}

TEST_F(Links, TheOpenersFailureIsPassedOn) {
    // This replaces the fixture's recording opener, and its error text must arrive in the reply
    // unaltered.
    shell.try_state<events::DesktopServices>()->open = [](const std::string&) -> base::Status {
        return base::fail("no browser");
    };
    EXPECT_EQ(call("open_external", {{"target", "gallery-site"}}).error, "no browser");
}

TEST_F(Links, RevealPetShowsTheFolderOfAListedPet) {
    const std::string key = add_codex_pet("mochi");
    ASSERT_TRUE(call("reveal_pet", {{"key", key}}).ok);
    // The path is compared in canonical form, with symbolic links resolved. It has to be looked up
    // while the pet is still listed: pet_dir gives an empty path for an unknown key, and
    // fs::canonical throws on that.
    EXPECT_EQ(revealed, std::vector<std::string>{fs::canonical(pet_dir(key)).string()});

    ASSERT_TRUE(call("remove_pet", {{"key", key}}).ok);
    const shell::Reply gone = call("reveal_pet", {{"key", key}});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, "pet not found: l_mochi");
    // The one entry is from the first call, so the refused call revealed nothing.
    EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(Links, DismissNoticesEmptiesTheList) {
    state::push_notice("Your settings could not be read.");
    EXPECT_TRUE(call("dismiss_notices").ok);
    EXPECT_TRUE(state::copy_notices().empty());
    // Dismissing an already empty list succeeds too, and neither call sends the manager an event.
    EXPECT_TRUE(call("dismiss_notices").ok);
    EXPECT_TRUE(shell.events_for("manager").empty());
}

TEST_F(Links, AppActionWordsAreExact) {
    // Near misses of real actions: another case, a space on either side, a duration that isn't
    // offered and a prefix.
    for (const char* word : {"Hide", " hide", "hide ", "dnd-2h", "app:hide"}) {
        const shell::Reply reply = call("app_action", {{"action", word}});
        EXPECT_FALSE(reply.ok) << word;
        EXPECT_EQ(reply.error, "unknown action");
    }
    EXPECT_FALSE(app->hidden.load());
    ASSERT_TRUE(call("app_action", {{"action", "hide"}}).ok);
    EXPECT_TRUE(app->hidden.load());
    ASSERT_TRUE(call("app_action", {{"action", "dnd-1h"}}).ok);
    const std::uint64_t first = app->dnd_until.load();
    ASSERT_TRUE(call("app_action", {{"action", "dnd-1h"}}).ok);
    // The margin of 2 allows for the clock moving between the two calls. The subtraction is
    // unsigned, so an end time that moved backwards would wrap to a huge number and fail as well.
    EXPECT_LE(app->dnd_until.load() - first, 2u);  // from now, not added on
    ASSERT_TRUE(call("app_action", {{"action", "dnd-off"}}).ok);
    EXPECT_EQ(app->dnd_until.load(), 0u);
}

TEST_F(Links, ImportDialogImportsThePicksWithAsk) {
    const fs::path sheet = dir.write("picked/mochi.png", testpets::codex_sheet());
    // The answer is set before the call, because call waits for the reply and the dialog needs its
    // answer by then.
    shell.answer_dialog({sheet});
    const shell::Reply reply = call("import_dialog", {{"folder", false}});
    ASSERT_TRUE(reply.ok) << reply.error;
    // The pet's key comes from the file name, so mochi.png becomes l_mochi. Comparing the compact
    // text also pins the order of the fields.
    EXPECT_EQ(json::write_compact(reply.value), R"({"imported":["l_mochi"],"errors":[],"conflicts":[]})");
    ASSERT_EQ(shell.dialogs().size(), 1u);
    const shell::OpenDialog asked = shell.dialogs()[0];
    EXPECT_EQ(asked.title, "Import pets");
    EXPECT_FALSE(asked.folder);
    EXPECT_TRUE(asked.multiple);
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "Pets (zip, pet.json, spritesheet, GIF)");
    EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"zip", "json", "webp", "png", "gif"}));

    // The same pet again: held back as a conflict.
    shell.answer_dialog({sheet});
    const shell::Reply again = call("import_dialog", {{"folder", false}});
    // A conflict is part of a successful reply, not an error. The fixture's own add helpers import
    // with KeepBoth instead.
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.value["conflicts"].size(), 1u);
}

TEST_F(Links, ACancelledDialogImportsNothing) {
    shell.clear_records();
    for (bool folder : {true, false}) {
        // No answer was set with answer_dialog, which counts as cancelling. The reply is then a
        // success with three empty lists.
        const shell::Reply reply = call("import_dialog", {{"folder", folder}});
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(json::write_compact(reply.value), R"({"imported":[],"errors":[],"conflicts":[]})");
    }
    // The first dialog belongs to the pass with folder set to true; a folder dialog takes a single
    // pick, while the file dialog in the test above allows several.
    EXPECT_TRUE(shell.dialogs()[0].folder);
    EXPECT_FALSE(shell.dialogs()[0].multiple);
    EXPECT_TRUE(manager_events("library-changed").empty());
    EXPECT_FALSE(call("import_dialog", {{"folder", "yes"}}).ok);
    EXPECT_EQ(shell.dialogs().size(), 2u);  // no dialog for a bad argument
}

}  // namespace
}  // namespace commands::manager

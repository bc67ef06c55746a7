/*
 * Checks what the updater tells the rest of the program: the JSON for a status, the sentence for a
 * failure, the events sent on a change and the tray's menu item. The first two tests run tables of
 * literal values through plain functions. The later ones work on an Updates object, which holds
 * both the current status and the pending package. set_update_status is given just the shell, so
 * the Updates object has to be registered there before the first status is set.
 */
#include "update/status.h"

#include <gtest/gtest.h>

#include "shell/memory_shell.h"

namespace update {
namespace {

// The comparison is on the text, so key order and spacing count as much as the values. An unset
// optional keeps its key and is written as null: an unknown percent gives null while 0 gives 0, so
// a reader can tell the two apart.
TEST(UpdateStatusJson, EveryStateWritesItsKeysInOrder) {
    struct Case {
        UpdateStatus status;
        const char* json;
    };
    // The Failed case holds the largest unsigned 64-bit number. Neither a signed 64-bit integer
    // nor a double can hold it exactly, so a checkedAt that passed through either on its way to
    // the text would come out changed.
    const Case cases[] = {
        {status::Idle{}, R"({"state":"idle"})"},
        {status::Checking{}, R"({"state":"checking"})"},
        {status::UpToDate{1700000000}, R"({"state":"upToDate","checkedAt":1700000000})"},
        {status::Downloading{"1.2.3", std::nullopt}, R"({"state":"downloading","version":"1.2.3","percent":null})"},
        {status::Downloading{"1.2.3", 0}, R"({"state":"downloading","version":"1.2.3","percent":0})"},
        {status::Downloading{"1.2.3", 100}, R"({"state":"downloading","version":"1.2.3","percent":100})"},
        {status::Ready{"2.0.0", std::nullopt}, R"({"state":"ready","version":"2.0.0","notes":null})"},
        {status::Ready{"2.0.0", "Fixes \"cats\".\nNew hats."},
         R"({"state":"ready","version":"2.0.0","notes":"Fixes \"cats\".\nNew hats."})"},
        {status::Installing{"2.0.0"}, R"({"state":"installing","version":"2.0.0"})"},
        {status::Failed{"No way.", 18446744073709551615ull},
         R"({"state":"failed","error":"No way.","checkedAt":18446744073709551615})"},
        {status::Available{"2.0.0", std::nullopt}, R"({"state":"available","version":"2.0.0","notes":null})"},
        {status::Available{"2.0.0", "Hats."}, R"({"state":"available","version":"2.0.0","notes":"Hats."})"},
        {status::External{"flatpak"}, R"({"state":"external","source":"flatpak"})"},
        {status::Disabled{}, R"({"state":"disabled"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(update_status_json(c.status), c.json);
}

TEST(UpdateErrorMessage, FailureKindsMapToTheirGroupSentence) {
    const std::string server = "Purrlocke couldn't reach its update server. Check your connection and try again.";
    const std::string platform = "There's no update for this system yet.";
    const std::string signature = "The update didn't match Purrlocke's signature, so it wasn't used.";
    const std::string elevation = "Installing the update needs an administrator's password.";
    struct Case {
        FailureKind kind;
        std::string sentence;
    };
    // Every case is run with the detail "disk full". The server, platform, signature and elevation
    // groups drop it for a fixed sentence; Io, InsecureEndpoint and NoEndpoint put it after a
    // common beginning.
    const Case cases[] = {
        {FailureKind::ManifestNotJson, server},      {FailureKind::NoManifest, server},
        {FailureKind::Request, server},              {FailureKind::Download, server},
        {FailureKind::NoTarget, platform},           {FailureKind::NoFallbackTarget, platform},
        {FailureKind::SignatureMismatch, signature}, {FailureKind::SignatureBase64, signature},
        {FailureKind::SignatureDecode, signature},   {FailureKind::SignatureOtherVersion, signature},
        {FailureKind::SignatureNoVersion, signature}, {FailureKind::Elevation, elevation},
        {FailureKind::Io, "The update didn't work: disk full"},
        {FailureKind::InsecureEndpoint, "The update didn't work: disk full"},
        {FailureKind::NoEndpoint, "The update didn't work: disk full"},
    };
    for (const Case& c : cases) EXPECT_EQ(update_error_message({c.kind, "disk full"}), c.sentence);
}

TEST(SetUpdateStatus, StoresBeforeItEmitsAndEmitsEveryTime) {
    auto shell = shell::MemoryShell::with_temp_folders();
    auto updates = std::make_shared<Updates>();
    shell->manage<Updates>(updates);

    // No manager window: stored all the same, the snapshot shows it later.
    set_update_status(*shell, status::Checking{});
    EXPECT_EQ(current_update_status(*updates), UpdateStatus(status::Checking{}));

    shell::WindowOptions manager;
    manager.label = "manager";
    ASSERT_TRUE(shell->create_window(manager).ok());
    set_update_status(*shell, status::Ready{"1.2.3", std::nullopt});
    // The same status again is not filtered out: it makes a second event, so a listener must cope
    // with repeats.
    set_update_status(*shell, status::Ready{"1.2.3", std::nullopt});
    auto events = shell->events_for("manager");
    // Two events and not three: the Checking status set before the window existed is not delivered
    // to it afterwards.
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) EXPECT_EQ(e.event, "update-changed");
    EXPECT_EQ(json::write_compact(events[1].payload), R"({"state":"ready","version":"1.2.3","notes":null})");
    EXPECT_EQ(current_update_status(*updates), UpdateStatus(status::Ready{"1.2.3", std::nullopt}));
}

// The item follows the pending package, not the status: filling in pending by hand is enough to
// make it appear. With nothing pending, the empty version passes through update_menu_item and
// comes out as no item.
TEST(PendingUpdate, TrayItemShowsOnlyWhileAnUpdateWaits) {
    Updates updates;
    EXPECT_EQ(pending_update_version(updates), std::nullopt);
    EXPECT_EQ(update_menu_item(pending_update_version(updates)), std::nullopt);

    updates.pending = PendingUpdate{UpdateDetails{.version = "1.2.3"}, "/tmp/x"};
    auto item = update_menu_item(pending_update_version(updates));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "app:update");
    EXPECT_EQ(item->text, "Restart to Update (1.2.3)");
    EXPECT_TRUE(item->enabled);
    EXPECT_TRUE(item->accelerator.empty());
}

}  // namespace
}  // namespace update

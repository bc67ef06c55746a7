/*
 * Asks for the manager page's start-up data through the command path a page would use, and checks
 * its keys, their order and the form of each part. A test changes the shared state, the managed
 * services or the environment, then calls get_snapshot as the window labelled "manager" and reads
 * the JSON that comes back. Notices and the crash endpoint variable belong to the whole process,
 * so the fixture resets them around each test. Taking a snapshot also changes state: a pending tab
 * and waiting warnings are gone after the first call that returns them.
 */
#include "commands/manager/snapshot.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "config/build_settings.h"
#include "crash/paths.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "settings/settings.h"
#include "shell/memory_shell.h"
#include "state/notices.h"
#include "state/run_state.h"
#include "update/update.h"

namespace commands {
namespace {

// The fixture keeps its own pointer to the state it gives the shell, so a test can go on changing
// that state and see the change in the next snapshot.
struct Snapshot : ::testing::Test {
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    // The data paths name a folder that is not expected to exist, so what a snapshot shows comes
    // from the test and not from a user's files.
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in("/nonexistent"));

    void SetUp() override {
        shell.manage(app);
        dispatcher.install();
        // Notices outlive a fixture because they are not part of AppState. Clearing them here as
        // well as in TearDown keeps a test independent of whatever ran before it.
        state::clear_notices();
        // This copy has no crash endpoint unless a test gives it one.
        ::setenv(crash::kDsnVariable, "", 1);
    }
    void TearDown() override {
        state::clear_notices();
        ::unsetenv(crash::kDsnVariable);
    }

    // A failed call is recorded with its error text but does not stop the test, because EXPECT
    // carries on; the checks that follow then look at whatever value the reply holds.
    json::Value snapshot() {
        auto reply = shell.call_and_wait("manager", "get_snapshot");
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.value;
    }
};

TEST_F(Snapshot, CarriesEveryPartInItsOrderAndForm) {
    // The larger id goes in first, so the sorted result below cannot simply be the order of
    // insertion.
    app->instances.lock()->emplace("pet-ffff0000", state::PetWindow{.instance = {.id = "ffff0000", .pet_key = "l_dog"}});
    app->instances.lock()->emplace("pet-0000ffff", state::PetWindow{.instance = {.id = "0000ffff", .pet_key = "l_cat", .scale = 0.75}});
    app->settings.lock()->pet_scales["l_cat"] = 0.75;
    app->care.lock()->pets["l_cat"] = state::Needs{.food = 10, .energy = 20.5, .fun = 30, .bond = 40, .asleep = true};
    app->paused = true;
    state::push_notice("Your settings could not be read.");

    json::Value snap = snapshot();
    std::vector<std::string> keys;
    // The keys are gathered in the order the object yields them and compared as a sequence. A key
    // added, removed or moved in the reply therefore needs the same change in this list.
    for (const auto& [k, v] : snap.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"pets", "instances", "settings", "codexDir", "version", "gallery", "tab",
                                              "care", "locale", "notices", "crashNotice", "petNotices", "warnings",
                                              "run", "update", "desktop"}));

    EXPECT_TRUE(snap["pets"].is_array());
    // ASSERT ends the test on a wrong size, before the two entries are indexed.
    ASSERT_EQ(snap["instances"].size(), 2u);
    EXPECT_EQ(snap["instances"][0]["id"], "0000ffff");  // sorted by id
    EXPECT_EQ(snap["instances"][1]["id"], "ffff0000");
    // The nested records keep their owners' exact forms.
    EXPECT_EQ(json::write_compact(snap["settings"]), settings::settings_compact(app->settings.copy()));
    // Comparing the written text pins more than the values: key order counts, and whole numbers
    // keep a decimal, so a food of 10 must come out as 10.0.
    EXPECT_EQ(json::write_compact(snap["care"]), R"({"l_cat":{"food":10.0,"energy":20.5,"fun":30.0,"bond":40.0,"asleep":true}})");
    EXPECT_EQ(json::write_compact(snap["run"]), state::run_state_compact(state::build_run_state(*app)));
    EXPECT_EQ(snap["codexDir"], nullptr);
    EXPECT_EQ(snap["version"], config::package_info().version);
    // The pages name and address the gallery with the build's own settings.
    EXPECT_EQ(snap["gallery"], (json::Value{{"name", PURRLOCKE_GALLERY_NAME}, {"origin", PURRLOCKE_GALLERY_ORIGIN}}));
    EXPECT_EQ(snap["tab"], nullptr);
    std::vector<std::string> locale_keys;
    for (const auto& [k, v] : snap["locale"].items()) locale_keys.push_back(k);
    EXPECT_EQ(locale_keys, (std::vector<std::string>{"tag", "metric", "fahrenheit", "collation"}));
    EXPECT_EQ(snap["notices"], (json::Value{"Your settings could not be read."}));
    EXPECT_EQ(snap["update"], (json::Value{{"state", "idle"}}));
    EXPECT_EQ(snap["crashNotice"], nullptr);
    EXPECT_EQ(snap["warnings"], json::Value::array());
    // Before set-up registers the updater and what the session lets the
    // program see, nothing is offered that might not work.
    EXPECT_EQ(snap["desktop"], (json::Value{{"notificationSettings", false},
                                            {"trayStatus", "none"},
                                            {"calls", false},
                                            {"fullScreen", false},
                                            {"fullScreenApps", "none"},
                                            {"captureExclusion", false},
                                            {"updates", "none"},
                                            {"crashReports", false}}));
}

// The services are handed over after SetUp has installed the commands, and their callbacks are
// filled in later still. The command must therefore look them up when it is called, not when it is
// installed.
TEST_F(Snapshot, TellsWhatTheDesktopOffers) {
    auto services = std::make_shared<events::DesktopServices>();
    shell.manage(services);
    services->has_notification_settings = [] { return true; };
    services->tray_status_place = [] { return std::string("label"); };
    const json::Value desktop = snapshot()["desktop"];
    EXPECT_EQ(desktop["notificationSettings"], true);
    EXPECT_EQ(desktop["trayStatus"], "label");
}

TEST_F(Snapshot, SaysHowThisCopyGetsItsUpdates) {
    // Each road of the updater, as the settings page reads it.
    struct Case {
        update::BundleType bundle;
        std::string key;
        const char* road;
    };
    // Base64 turns 3 bytes into 4 characters: 43 letters and one "=" make 44 characters, or 11
    // groups, which is 33 bytes less 1 for the padding.
    const std::string key = std::string(43, 'A') + "=";  // a well-formed 32-byte key
    auto env = std::make_shared<update::UpdateEnvironment>();
    shell.manage(env);
    // One environment object is changed in place between snapshots, so the answer has to be worked
    // out afresh on each call. A value remembered from the AppImage case would fail at Deb.
    for (const Case& c : {Case{update::BundleType::AppImage, key, "self"}, Case{update::BundleType::Deb, key, "package"},
                          Case{update::BundleType::Rpm, key, "package"}, Case{update::BundleType::Flatpak, key, "elsewhere"},
                          Case{update::BundleType::Snap, key, "elsewhere"}, Case{update::BundleType::AppImage, "", "none"}}) {
        env->bundle.type = c.bundle;
        env->config.pubkey = c.key;
        EXPECT_EQ(snapshot()["desktop"]["updates"], c.road) << c.road;
    }
}

TEST_F(Snapshot, SaysWhetherThisCopyHasSomewhereToSendCrashReports) {
    struct Case {
        std::optional<std::string> endpoint;  // PURRLOCKE_CRASH_DSN; none: unset
        bool offered;
    };
    const std::string key(32, 'a');
    const Case cases[] = {
        {"https://" + key + "@crashes.example/7", true},
        {"http://" + key + "@127.0.0.1:9000/7", true},
        {"", false},                                     // set empty: none, whatever the build has
        {"http://" + key + "@crashes.example/7", false},  // plain http leaves this machine
        {"https://crashes.example/7", false},            // no key
        // Unset: the endpoint compiled in, none in a build without one.
        {std::nullopt, crash::parse_dsn(PURRLOCKE_DEFAULT_CRASH_DSN).has_value()},
    };
    for (const Case& c : cases) {
        // The last argument lets setenv replace an existing value. SetUp has already set this
        // variable, so without it the case's endpoint would be ignored.
        if (c.endpoint) ::setenv(crash::kDsnVariable, c.endpoint->c_str(), 1);
        else ::unsetenv(crash::kDsnVariable);
        EXPECT_EQ(snapshot()["desktop"]["crashReports"], c.offered) << c.endpoint.value_or("(unset)");
    }
}

// The crash text travels under its own key and must not turn up in the notices list as well.
TEST_F(Snapshot, TheLastRunsCrashIsItsOwnNotice) {
    state::set_crash_notice("Purrlocke closed unexpectedly the last time it ran (SIGSEGV).");
    state::push_notice("Your settings could not be read.");
    const json::Value snap = snapshot();
    EXPECT_EQ(snap["crashNotice"], "Purrlocke closed unexpectedly the last time it ran (SIGSEGV).");
    EXPECT_EQ(snap["notices"], (json::Value{"Your settings could not be read."}));
    // Clearing the notices clears the crash notice too, which is why the fixture needs no separate
    // reset for it.
    state::clear_notices();
    EXPECT_EQ(snapshot()["crashNotice"], nullptr);
}

// Two requests arrive before any snapshot: the later one, "quest", replaces "stats" instead of
// queueing behind it. Reading takes the tab away but leaves the notice in place.
TEST_F(Snapshot, ThePendingTabIsHandedOutOnceAndNoticesStay) {
    events::emit_open_tab(shell, *app, "stats");
    events::emit_open_tab(shell, *app, "quest");
    state::push_notice("A notice.");
    EXPECT_EQ(snapshot()["tab"], "quest");
    json::Value second = snapshot();
    EXPECT_EQ(second["tab"], nullptr);
    EXPECT_EQ(second["notices"], (json::Value{"A notice."}));
}

TEST_F(Snapshot, AWarningNoNotificationCarriedIsHandedOutOnce) {
    // No notification service, and the manager closed: the next manager
    // that opens shows the warning, and only that one.
    events::emit_warning(shell, "Purrlocke couldn't open https://example.org/: no app on this computer opens it.");
    // The first snapshot after the warning consumes it. Another call placed before this one, even
    // just to look at the state, would make the check fail.
    EXPECT_EQ(snapshot()["warnings"],
              (json::Value{"Purrlocke couldn't open https://example.org/: no app on this computer opens it."}));
    EXPECT_EQ(snapshot()["warnings"], json::Value::array());
}

TEST_F(Snapshot, AnEmptyStateGivesEmptyListsAndTheOutsideFolderAsText) {
    app->library.lock()->folders.codex_dir = "/home/someone/.codex/pets";
    json::Value snap = snapshot();
    // The written text tells an empty list from an empty object and from null, a difference the
    // page's code depends on when it loops over these parts.
    EXPECT_EQ(json::write_compact(snap["instances"]), "[]");
    EXPECT_EQ(json::write_compact(snap["care"]), "{}");
    EXPECT_EQ(json::write_compact(snap["notices"]), "[]");
    EXPECT_EQ(snap["codexDir"], "/home/someone/.codex/pets");
}

}  // namespace
}  // namespace commands

/*
 * Sends settings records from the manager window through the dispatcher to an in-memory shell,
 * then checks what was stored, saved and announced. The fixture ties shell, dispatcher and app
 * state together, and the results are read from the live settings, the manager's events, the texts
 * on a pet's channel and the settings file. Saving is queued, so the file is read after a wait for
 * the saver. Tests that play start-up call apply_settings directly, with nullptr as its third
 * argument. The crash reporting tests swap process-wide hooks and must put them back before the
 * next test.
 */
#include "commands/manager/settings_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "crash/client.h"
#include "events/services.h"
#include "persist/store.h"
#include "settings/settings.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "state/broadcast.h"

namespace commands {
namespace {

// The shell is declared first because the dispatcher refers to it and the app state takes its data
// folder from it. Members go in reverse order, so the shell also outlives both.
struct UpdateSettings : ::testing::Test {
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    Dispatcher dispatcher{*shell, command_table(), std::make_shared<Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(shell->folders().data));

    void SetUp() override {
        shell->manage(app);
        dispatcher.install();
        // Both the calls and the announcements use the "manager" label, so this window has to
        // exist before a test sends anything.
        ASSERT_TRUE(shell->create_window({.label = "manager"}).ok());
    }
    // Saves still queued would land in the next test's time, after this
    // test's folders are gone.
    void TearDown() override { persist::wait_for_saver(); }
    // Builds by hand what a summoned pet would have: an instance entry under "pet-" plus the id,
    // and an open channel registered under the same label. The returned number is what the tests
    // use to read the texts sent to that pet.
    std::uint32_t add_pet_window(const std::string& id) {
        std::string label = "pet-" + id;
        // The lock ends with this statement, before the app state is used again to register the
        // channel.
        app->instances.lock()->emplace(label, state::PetWindow{.instance = {.id = id, .pet_key = "l_cat"}});
        auto channel = shell->open_channel(label);
        state::set_pet_channel(*app, label, shell->channel_from_arg(label, shell::MemoryShell::channel_arg(channel)));
        return channel;
    }
    int run_state_events() const {
        int n = 0;
        // Each comparison adds 0 or 1, so n ends as the number of matching events.
        for (const auto& e : shell->events_for("manager")) n += e.event == "run-state-changed";
        return n;
    }
    // Wraps the record under the "settings" argument and returns once the command has answered.
    // The save it queued may still be waiting by then.
    shell::Reply send(const json::Value& settings) {
        return shell->call_and_wait("manager", "update_settings", json::Value{{"settings", settings}});
    }
    // Waits for queued saves first, as an earlier read could find the old text or no file. A file
    // that cannot be opened gives an empty string.
    std::string settings_file() {
        persist::wait_for_saver();
        std::ifstream in(app->paths.settings);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(UpdateSettings, StoresTheCorrectedRecordSavesItAndAnnouncesIt) {
    auto pet = add_pet_window("00000001");
    // A full default record is the base, so only the keys changed below can differ from the
    // defaults.
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["theme"] = "dark";
    // As the shell parses them from the page's text: unsigned integers.
    sent["questVolume"] = 255u;
    sent["water"]["everyMin"] = 7u;
    sent["sysmon"]["refreshSecs"] = 3u;
    // Cleaning comes before the check for repeats: the first entry turns into "Stretch", which
    // makes the second a duplicate, and the empty one is dropped. Two steps remain.
    sent["morning"]["steps"] = json::Value::array({"  Stretch\x01 ", "Stretch", "", "Water"});
    sent["tabOrder"] = json::Value::array({"quest", "pets"});

    auto reply = send(sent);
    ASSERT_TRUE(reply.ok) << reply.error;
    // The reply carries no record. The page learns the corrected values from the settings-changed
    // event.
    EXPECT_TRUE(reply.value.is_null());

    settings::Settings stored = app->settings.copy();
    EXPECT_EQ(stored.theme, settings::Theme::Dark);
    // Numbers out of range are corrected, not refused: 255 becomes 100, 7 minutes become 15 and 3
    // seconds become 2.
    EXPECT_EQ(stored.quest_volume, 100);
    EXPECT_EQ(stored.water.every_min, 15);
    EXPECT_EQ(stored.sysmon.refresh_secs, 2);
    EXPECT_EQ(stored.morning.steps, (std::vector<std::string>{"Stretch", "Water"}));
    EXPECT_EQ(stored.tab_order, (std::vector<std::string>{"quest", "pets"}));

    auto events = shell->events_for("manager");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "settings-changed");
    // The payload is the corrected record and not the one sent, so the page ends up showing what
    // is really stored.
    EXPECT_EQ(events[0].payload, settings::settings_to_value(stored));

    const auto texts = shell->channel_texts(pet);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], protocol::write_pet_message_text(protocol::settings_message(stored)));

    const std::string file = settings_file();
    EXPECT_NE(file.find("\"theme\": \"dark\""), std::string::npos);
    EXPECT_NE(file.find("\"questVolume\": 100"), std::string::npos);
}

TEST_F(UpdateSettings, MissingKeysTakeTheirDefaults) {
    // Gives the running settings a value the record does not mention. A missing key must be reset
    // to its default and not keep what was there, so the record replaces the settings and is not
    // merged into them.
    app->settings.lock()->wander = false;
    auto reply = send(json::Value{{"theme", "light"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    settings::Settings expected = settings::default_settings();
    expected.theme = settings::Theme::Light;
    EXPECT_EQ(app->settings.copy(), expected);
}

TEST_F(UpdateSettings, AnUnreadableRecordChangesNothing) {
    app->settings.lock()->wander = false;
    auto pet = add_pet_window("00000001");
    struct Case {
        json::Value settings;
        std::string why;
    };
    // The rows cover a variant in the wrong case, a fraction-typed number for a whole one, null
    // for a switch, and a string where the record itself should be. One bad key refuses the whole
    // record.
    const std::vector<Case> cases = {
        {json::Value{{"theme", "Dark"}}, "theme"},
        {json::Value{{"questVolume", 70.0}}, "questVolume"},
        {json::Value{{"launchAtLogin", nullptr}}, "launchAtLogin"},
        {json::Value("dark"), "struct Settings"},
    };
    for (const auto& c : cases) {
        auto reply = send(c.settings);
        EXPECT_FALSE(reply.ok) << c.settings.dump();
        // rfind from position 0 matches at the very start only, so this compares the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(reply.error.rfind("invalid args `settings` for command `update_settings`: ", 0), 0u) << reply.error;
    }
    EXPECT_FALSE(app->settings.copy().wander);
    EXPECT_TRUE(shell->events().empty());
    EXPECT_TRUE(shell->channel_texts(pet).empty());
}

TEST_F(UpdateSettings, TurningFullScreenHidingOffBringsThePetsBack) {
    auto pet = add_pet_window("00000001");
    // Set by hand, as if a full-screen window had already hidden the pets. Nothing else would
    // clear the flag once the setting is off.
    app->full_screen = true;
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["hideInFullScreen"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_FALSE(app->full_screen.load());
    const auto texts = shell->channel_texts(pet);
    // The word to show again comes first of the two texts.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], R"({"type":"hidden","hidden":false})");
}

TEST_F(UpdateSettings, FullScreenHidingOffKeepsPetsTheUserHid) {
    auto pet = add_pet_window("00000001");
    app->full_screen = true;
    app->hidden = true;
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["hideInFullScreen"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_FALSE(app->full_screen.load());
    // Two reasons to hide are in force, and the setting removes only one. The full-screen flag is
    // cleared, yet the pet is still told hidden, because the user's own choice stands.
    EXPECT_EQ(shell->channel_texts(pet).front(), R"({"type":"hidden","hidden":true})");
}

TEST_F(UpdateSettings, TurningTheEnergySaverOffClearsItsFlagAndTellsThePets) {
    auto pet = add_pet_window("00000001");
    app->energy_saver = true;  // as on battery with the setting on
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["energySaver"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_FALSE(app->energy_saver.load());
    const auto texts = shell->channel_texts(pet);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), R"({"type":"saver","on":false})");
    EXPECT_EQ(run_state_events(), 1);

    // The same settings again change nothing more.
    ASSERT_TRUE(send(sent).ok);
    EXPECT_EQ(run_state_events(), 1);
}

// Both directions are tried in turn, because a flag that was never touched could pass one of the
// two checks by its starting value.
TEST_F(UpdateSettings, TheSystemMonitorFlagFollowsItsSetting) {
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["sysmon"]["enabled"] = true;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_TRUE(app->sysmon_enabled.load());
    sent["sysmon"]["enabled"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_FALSE(app->sysmon_enabled.load());
}

// The native look follows the theme: at start once, then on each change only.
TEST_F(UpdateSettings, TheNativeThemeFollowsTheThemeSetting) {
    // Collects the theme switches in the order they were made: true stands for dark, false for
    // light and null for following the system.
    auto themes = [&] {
        std::vector<json::Value> out;
        for (const auto& op : shell->window_ops())
            if (op.op == "app_theme") out.push_back(op.detail);
        return out;
    };
    settings::Settings start = settings::default_settings();
    start.theme = settings::Theme::Dark;
    // Plays start-up, where the theme has to be set once although no change of setting was sent.
    manager::apply_settings(*shell, *app, nullptr, start);
    EXPECT_EQ(themes(), std::vector<json::Value>{json::Value(true)});

    json::Value sent = settings::settings_to_value(settings::default_settings());
    // The second "light" changes nothing and must not show up, so these four sends add three
    // switches: false, null, true.
    for (const char* theme : {"light", "light", "system", "dark"}) {
        sent["theme"] = theme;
        ASSERT_TRUE(send(sent).ok);
    }
    sent["care"] = false;  // another key: the theme is left alone
    ASSERT_TRUE(send(sent).ok);
    EXPECT_EQ(themes(), (std::vector<json::Value>{json::Value(true), json::Value(false), json::Value(nullptr),
                                                  json::Value(true)}));
}

TEST_F(UpdateSettings, StartAtLoginFollowsItsSettingAndAFailureIsOnlyLogged) {
    std::vector<bool> switched;
    base::Status outcome;
    auto services = std::make_shared<events::DesktopServices>();
    // The lambda holds references to the two locals above, so a later change of outcome decides
    // what the next switch returns. Nothing may call this service after the test body has ended.
    services->launch_at_login = [&](bool on) {
        switched.push_back(on);
        return outcome;
    };
    shell->manage(services);
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["launchAtLogin"] = true;
    ASSERT_TRUE(send(sent).ok);
    ASSERT_TRUE(send(sent).ok);  // unchanged: not switched again
    sent["launchAtLogin"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));

    // From here the switch reports failure. The command must still answer ok and keep the setting
    // on, both in memory and in the file.
    outcome = base::fail("read-only folder");
    sent["launchAtLogin"] = true;
    auto reply = send(sent);
    ASSERT_TRUE(reply.ok);
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_TRUE(app->settings.copy().launch_at_login);
    EXPECT_NE(settings_file().find("\"launchAtLogin\": true"), std::string::npos);
}

// Crash clients without a reporter process, made on threads the test runs.
struct HeldCrashClients {
    // Thread bodies handed over by the crash code. They wait here until run_all, so a test decides
    // when a client starts.
    std::vector<std::function<void()>> bodies;
    // Called when a client closes, if a test has set it. This is the moment at which a test can
    // look at the disk.
    std::function<void()> on_close;
    HeldCrashClients() {
        // The three hooks start a client, run a body on a thread and close a client. The first
        // starts the real client from a copy of the options without its endpoint, so no report can
        // leave the test. The second answers true as if a thread had started, though the body is
        // only kept. Both later hooks hold this object's address, so it must stay in place until
        // the destructor clears them.
        crash::set_crash_hooks({[](const crash::ClientOptions& options) {
                                    crash::ClientOptions copy = options;
                                    copy.dsn.reset();
                                    return crash::start_report_client(copy);
                                },
                                [this](std::function<void()> body) {
                                    bodies.push_back(std::move(body));
                                    return true;
                                },
                                [this] {
                                    if (on_close) on_close();
                                }});
    }
    // Reporting is stopped while the hooks are still in place, so that the closing goes through
    // them too. Hooks and consent are shared by the whole process and would otherwise reach the
    // next test.
    ~HeldCrashClients() {
        crash::stop_crash_reporting();
        crash::set_crash_hooks({});
        crash::forget_crash_consent();
    }
    void run_all() {
        for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]();
        bodies.clear();
    }
};

// The reporter process reads consent from settings.json as soon as its
// client closes: switching crash reports off puts the new file on disk first.
TEST_F(UpdateSettings, CrashReportsOffIsOnDiskBeforeTheReporterIsLetGo) {
    crash::init_crash_paths(shell->folders().data.parent_path(), "com.brackenwolde.purrlocke",
                            shell->folders().local_data.parent_path());
    HeldCrashClients clients;
    // Stays as it is if no client ever closes, which makes the check below fail and print the
    // reason.
    std::string on_disk_at_close = "never closed";
    // Reads the file without waiting for the saver, unlike settings_file(). A wait here would hide
    // a save that comes too late.
    clients.on_close = [&] {
        std::ifstream in(app->paths.settings);
        std::stringstream text;
        text << in.rdbuf();
        on_disk_at_close = text.str();
    };
    crash::init_crash_reporting();
    // Start-up only queued the client's body. Running it brings the guard to Running, without
    // which there would be no client to close.
    clients.run_all();
    ASSERT_EQ(crash::crash_guard_state(), crash::GuardState::Running);
    json::Value sent = settings::settings_to_value(settings::default_settings());
    sent["crashReports"] = false;
    ASSERT_TRUE(send(sent).ok);
    EXPECT_NE(on_disk_at_close.find("\"crashReports\": false"), std::string::npos) << on_disk_at_close;
    EXPECT_EQ(crash::crash_guard_state(), crash::GuardState::NotStarted);
    EXPECT_FALSE(crash::CRASH_CONSENT.load());
}

// Set-up's settings, not the file read before set-up, decide: a restored
// backup or the former folder's settings saying no stop reporting.
TEST_F(UpdateSettings, TheSettingsSetUpEndsWithDecideCrashReporting) {
    crash::init_crash_paths(shell->folders().data.parent_path(), "com.brackenwolde.purrlocke",
                            shell->folders().local_data.parent_path());
    const char* was = std::getenv(crash::kDsnVariable);
    // Copied into a string of its own before the variable is changed, as the pointer from getenv
    // may not survive setenv.
    const std::optional<std::string> had = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv(crash::kDsnVariable, "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1", 1);
    {
        HeldCrashClients clients;
        crash::init_crash_reporting();  // the start-up's early read said yes
        // The client is running before the settings arrive, so apply_settings has to stop a live
        // one and not just skip a start.
        clients.run_all();
        settings::Settings s = settings::default_settings();
        s.crash_reports = false;
        manager::apply_settings(*shell, *app, nullptr, s);
        EXPECT_EQ(crash::crash_guard_state(), crash::GuardState::NotStarted);
        EXPECT_FALSE(crash::CRASH_CONSENT.load());
    }
    {
        HeldCrashClients clients;  // the early read said no; set-up ends with yes
        // Nothing has started reporting in this block, so the body that run_all finds was queued
        // by this call.
        manager::apply_settings(*shell, *app, nullptr, settings::default_settings());
        clients.run_all();
        EXPECT_EQ(crash::crash_guard_state(), crash::GuardState::Running);
        EXPECT_TRUE(crash::CRASH_CONSENT.load());
    }
    // A variable that was not set is removed and not left empty, since the two states can be told
    // apart.
    if (had) ::setenv(crash::kDsnVariable, had->c_str(), 1);
    else ::unsetenv(crash::kDsnVariable);
}

TEST(CaptureProtection, CoversThePetAndCardWindowsOnly) {
    // "pet-" counts as a prefix, even with nothing after it, while "card" has to be the whole
    // label. That is why "cards", "Pet-1" and "xpet-1" are refused below.
    for (const char* yes : {"pet-", "pet-00c0ffee", "card"}) EXPECT_TRUE(manager::is_pet_or_card_label(yes)) << yes;
    for (const char* no : {"pet", "Pet-1", "cards", "manager", "capture", "", "xpet-1"})
        EXPECT_FALSE(manager::is_pet_or_card_label(no)) << no;
}

}  // namespace
}  // namespace commands

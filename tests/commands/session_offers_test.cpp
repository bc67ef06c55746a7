// What the snapshot offers the pages in each kind of session, with the
// session's shortcut road running for real (a Wayland session's portal road
// on a bus of the test's own with no portal on it) and a real sound server
// where the row has one. The rows are shared with
// the pages' test of the same table (web/manager/settings/abilities.test.tsx),
// which shows what each row makes the settings pages offer.
#include <gtest/gtest.h>

#include <map>

#include "commands/manager/snapshot.h"
#include "crash/paths.h"
#include "hotkey/hotkey.h"
#include "json/json.h"
#include "platform/abilities.h"
#include "platform/microphone.h"
#include "platform/session.h"
#include "support/eventually.h"
#include "support/private_bus.h"
#include "support/pulse_server.h"
#include "windows/pet_fixture.h"

namespace commands {
namespace {

#ifndef SESSION_OFFERS
#error "SESSION_OFFERS names the shared table of rows"
#endif

struct Row {
    std::string name;
    json::Value value;
};

std::vector<Row> rows() {
    auto table = json::parse(testing_support::read_text(SESSION_OFFERS));
    if (!table.ok()) return {};
    std::vector<Row> out;
    for (const json::Value& row : *table) out.push_back({row["name"].get<std::string>(), row});
    return out;
}

platform::DesktopSession session_of(const json::Value& environment) {
    std::map<std::string, std::string> env;
    for (const auto& [name, value] : environment.items()) env[name] = value.get<std::string>();
    return platform::read_session([&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

using PulseServer = testing_support::BasicPulseServer<testing_support::Child>;

struct SessionOffers : windows::testing::PetFixture, ::testing::WithParamInterface<Row> {
    testing_support::PrivateBus bus;  // nothing owns the portal's name
    std::unique_ptr<PulseServer> pulse;

    // What start-up does with the session: its abilities (calls asked of
    // the row's sound server, or of none, with no ALSA to fall back on), its
    // shortcut road and both shortcuts registered as the default settings
    // have them.
    void start_session(const platform::DesktopSession& session) {
        ::setenv(crash::kDsnVariable, "", 1);  // a copy with no crash endpoint, as the rows say
        open_manager();
        const bool calls = platform::MicrophoneWatch("/nonexistent/asound").can_see();
        shell.manage(std::make_shared<platform::Abilities>(platform::session_abilities(session, calls)));
        hotkey::use_road(shell, hotkey::road_for(session));
        hotkey::install_shortcut_handler(shell);
        hotkey::register_hotkey(shell, hotkey::HotkeySlot::Hide, true);
        hotkey::register_hotkey(shell, hotkey::HotkeySlot::Capture, true);
    }
    void TearDown() override {
        hotkey::stop_shortcuts(shell);
        ::unsetenv(crash::kDsnVariable);
        PetFixture::TearDown();
        pulse.reset();
        ::unsetenv("PULSE_SERVER");
    }
};

// An unreadable table would leave the rows below with no case at all.
TEST(SessionOfferRows, TheSharedTableReads) { ASSERT_FALSE(rows().empty()) << SESSION_OFFERS; }

TEST_P(SessionOffers, TheSnapshotOffersWhatTheSessionLetsTheProgramDo) {
    const json::Value& row = GetParam().value;
    if (row["soundServer"].get<bool>()) {
        pulse = std::make_unique<PulseServer>();
        ASSERT_TRUE(pulse->ready());
    } else {
        ::setenv("PULSE_SERVER", "unix:/nonexistent/purrlocke-test/native", 1);
    }
    start_session(session_of(row["environment"]));
    const json::Value unavailable = row["shortcutsUnavailable"];
    // The portal road answers from its own thread; the key grab at once.
    ASSERT_TRUE(testing_support::eventually(
        [&] {
            const auto now = app->shortcuts_unavailable.copy();
            return unavailable.is_null() ? !now.has_value() : now == unavailable.get<std::string>();
        },
        std::chrono::seconds(40)));
    const json::Value snapshot = manager::snapshot_value(shell, *app);
    EXPECT_EQ(snapshot["desktop"], row["desktop"]);
    EXPECT_EQ(snapshot["update"], row["update"]);
    EXPECT_EQ(snapshot["run"]["shortcutsUnavailable"], unavailable);
    EXPECT_EQ(snapshot["run"]["hotkeyError"], nullptr);
    EXPECT_EQ(snapshot["run"]["captureHotkeyError"], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionOffers, ::testing::ValuesIn(rows()), [](const auto& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace commands

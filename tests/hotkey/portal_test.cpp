// The hotkeys through the desktop portal: a bus of the test's own with the
// portal stand-in (tests/support/fake_portal.py) on it.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include "hotkey/hotkey.h"
#include "hotkey/portal_road.h"
#include "state/run_state.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "windows/capture.h"
#include "windows/pet_fixture.h"

namespace hotkey {
namespace {

using testing_support::eventually;

constexpr const char* kUnavailable =
    "These shortcuts don't work in this Wayland session: the desktop doesn't offer Purrlocke keys that work from any app.";

// Members are destroyed in reverse order, so the portal goes before the bus it sits on, and the
// directory holding its log goes last. The bus exists before SetUp runs. The portal is optional
// because a test decides whether and when one appears, and with which flags.
struct PortalHotkeys : windows::testing::PetFixture {
    testing_support::TempDir dir;
    testing_support::PrivateBus bus;
    std::optional<testing_support::FakePortal> portal;

    // Calling this again replaces the earlier portal object. The log path stays the same, so lines
    // are counted from one file. A failed assertion here ends only this helper, not the test that
    // called it.
    void start_portal(std::vector<std::string> flags = {}) {
        portal.emplace(dir / "portal.jsonl", std::move(flags));
        ASSERT_TRUE(portal->ready());
    }
    void SetUp() override {
        PetFixture::SetUp();
        open_manager();
        use_road(shell, ShortcutRoad::Portal);
        install_shortcut_handler(shell);
    }
    // The shortcuts are stopped while the bus and the shell's fixture are still there; the members
    // are destroyed only after this returns.
    void TearDown() override {
        stop_shortcuts(shell);
        PetFixture::TearDown();
    }
    void register_both() {
        register_hotkey(shell, HotkeySlot::Hide, true);
        register_hotkey(shell, HotkeySlot::Capture, true);
    }
    std::optional<std::string> unavailable() { return app->shortcuts_unavailable.copy(); }
};

TEST_F(PortalHotkeys, BothShortcutsAreBoundInOneSessionWithTheirKeys) {
    start_portal();
    register_both();
    // Requests travel over the bus to another party, so their effect is polled for and not
    // expected as soon as register_hotkey returns.
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    const std::string bind = portal->lines_of("BindShortcuts")[0];
    EXPECT_NE(bind.find(R"("hide-pets": {"description": "Hide or show pets", "preferred_trigger": "CTRL+ALT+SHIFT+p"})"),
              std::string::npos)
        << bind;
    EXPECT_NE(bind.find(R"("quick-capture": {"description": "Open Quick capture", "preferred_trigger": "CTRL+ALT+SHIFT+n"})"),
              std::string::npos)
        << bind;
    // The logged line shows only that the request reached the portal. Waiting for the manager's
    // event lets the app take in the outcome before its errors are read.
    ASSERT_TRUE(eventually([&] { return !manager_events("run-state-changed").empty(); }));
    // Two slots were registered one after the other, yet they must share a single session and a
    // single bind.
    EXPECT_EQ(portal->lines_of("CreateSession").size(), 1u);
    EXPECT_EQ(app->hotkey_error.copy(), std::nullopt);
    EXPECT_EQ(app->capture_hotkey_error.copy(), std::nullopt);
    EXPECT_EQ(unavailable(), std::nullopt);
    EXPECT_TRUE(shell.registered_shortcuts().empty());  // no X key grab beside it
}

TEST_F(PortalHotkeys, PressingHideTogglesThePetsAndCaptureTheBar) {
    start_portal();
    windows::build_capture_window(shell);
    register_both();
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    ASSERT_TRUE(eventually([&] { return portal->activate("hide-pets"); }));
    EXPECT_TRUE(eventually([&] { return app->hidden.load(); }));
    ASSERT_TRUE(portal->activate("hide-pets"));
    EXPECT_TRUE(eventually([&] { return !app->hidden.load(); }));
    ASSERT_TRUE(portal->activate("quick-capture"));
    EXPECT_TRUE(eventually([&] { return shell.window("capture")->visible; }));
}

TEST_F(PortalHotkeys, ASlotSwitchedOffIsLeftOutOfANewSessionAndItsPressDoesNothing) {
    start_portal();
    windows::build_capture_window(shell);
    register_both();
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    // Dropping one slot is expected to replace the whole session: a second bind carrying only the
    // remaining shortcut, and a close for the old session.
    register_hotkey(shell, HotkeySlot::Hide, false);
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 2; }));
    const std::string second = portal->lines_of("BindShortcuts")[1];
    EXPECT_EQ(second.find("hide-pets"), std::string::npos) << second;
    EXPECT_NE(second.find("quick-capture"), std::string::npos) << second;
    EXPECT_EQ(portal->lines_of("Close").size(), 1u);  // the first session is closed
    EXPECT_EQ(portal->lines_of("CreateSession").size(), 2u);
    // A press of the switched-off slot does nothing (the stand-in presses
    // whatever it is told); the press after it shows both have arrived.
    ASSERT_TRUE(eventually([&] { return portal->activate("hide-pets"); }));
    ASSERT_TRUE(portal->activate("quick-capture"));
    ASSERT_TRUE(eventually([&] { return shell.window("capture")->visible; }));
    // D-Bus keeps the order of messages from one sender, so with the bar visible the earlier hide
    // press has been delivered too. Checking sooner could pass merely because it was still on its
    // way.
    EXPECT_FALSE(app->hidden.load());

    // Both off: the session is closed and nothing new is bound.
    register_hotkey(shell, HotkeySlot::Capture, false);
    EXPECT_TRUE(eventually([&] { return portal->lines_of("Close").size() == 2; }));
    // Read after the second close has been seen. The count stays at the two binds made earlier, so
    // an empty set of shortcuts isn't bound.
    EXPECT_EQ(portal->lines_of("BindShortcuts").size(), 2u);
}

TEST_F(PortalHotkeys, TheDesktopSayingNoBecomesBothSlotsErrors) {
    start_portal({"--decline"});
    register_both();
    // Both errors are awaited together, because the checks below read each slot and one could be
    // set before the other.
    ASSERT_TRUE(eventually([&] { return app->hotkey_error.copy().has_value() && app->capture_hotkey_error.copy().has_value(); }));
    EXPECT_EQ(app->hotkey_error.copy(), "It was turned down in the desktop's shortcut settings.");
    EXPECT_EQ(state::build_run_state(*app).capture_hotkey_error, "It was turned down in the desktop's shortcut settings.");
    // A refusal by the user's desktop is kept apart from a missing portal: it fills the slots'
    // errors and leaves the general message unset.
    EXPECT_EQ(unavailable(), std::nullopt);
    // Switching the slot off clears its error at once.
    register_hotkey(shell, HotkeySlot::Hide, false);
    EXPECT_EQ(app->hotkey_error.copy(), std::nullopt);
}

TEST_F(PortalHotkeys, NoPortalOrOneWithoutShortcutsMakesThemUnavailable) {
    // The manager hears it through run-state-changed; the event goes out
    // after the state is set, so the test waits for the event itself.
    auto told_unavailable = [&] {
        std::size_t n = 0;
        // Each event adds 0 or 1. The key is looked for before it is read, so events without it
        // count as 0.
        for (const auto& e : manager_events("run-state-changed"))
            n += e.payload.contains("shortcutsUnavailable") && e.payload["shortcutsUnavailable"] == kUnavailable;
        return n;
    };
    // The first round has no portal on the bus at all; the second has one that lacks the shortcuts
    // interface. Both must end in the same state.
    for (bool with_portal : {false, true}) {
        SCOPED_TRACE(with_portal ? "a portal without global shortcuts" : "no portal");
        if (with_portal) start_portal({"--no-shortcuts"});
        // Events from the first round are still in the list in the second. Comparing with the
        // count taken here makes each round wait for an event of its own: if one was told before,
        // a second is needed.
        const std::size_t told_before = told_unavailable();
        register_both();
        ASSERT_TRUE(eventually([&] { return told_unavailable() > told_before; }, std::chrono::seconds(40)));
        EXPECT_EQ(unavailable(), kUnavailable);
        const auto run = state::build_run_state(*app);
        EXPECT_EQ(run.shortcuts_unavailable, kUnavailable);
        EXPECT_EQ(run.hotkey_error, std::nullopt);
        EXPECT_EQ(run.capture_hotkey_error, std::nullopt);
        EXPECT_TRUE(shell.registered_shortcuts().empty());  // and no X key grab that would never fire
        // Stopping and clearing the message resets the state between rounds. Otherwise the second
        // round would find the first one's text and pass without having set it.
        stop_shortcuts(shell);
        app->shortcuts_unavailable.set(std::nullopt);
    }
}

TEST_F(PortalHotkeys, ASignalFromAnotherSenderIsIgnored) {
    start_portal();
    windows::build_capture_window(shell);
    register_both();
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    // Our connection and session, as the stand-in recorded them.
    const std::string bind = portal->lines_of("BindShortcuts")[0];
    // Cuts a quoted value out of the logged JSON line. The text searched for is the key plus five
    // characters: its two quotes, the colon, the space and the value's opening quote. For "sender"
    // the value therefore starts 6 + 5 = 11 characters after the match, and it runs to the next
    // quote.
    auto field = [&](const std::string& key) {
        auto at = bind.find("\"" + key + "\": \"") + key.size() + 5;
        return bind.substr(at, bind.find('"', at) - at);
    };
    const std::string us = field("sender"), session = field("session");

    // Another client on the bus sends the portal's signal straight to us.
    GError* error = nullptr;
    // A separate connection registers with the bus under its own unique name, so its sender
    // differs from the portal's even though the rest of the signal matches.
    GDBusConnection* impostor = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(impostor, nullptr) << error->message;
    // Addressed to our unique name, so it is delivered without depending on a match rule. The
    // arguments are the real session's path, the shortcut's id, a timestamp and an empty options
    // dictionary. The timestamp is written as guint64 because a variadic call doesn't widen a
    // plain int to the 64 bits that "t" reads.
    ASSERT_TRUE(g_dbus_connection_emit_signal(impostor, us.c_str(), "/org/freedesktop/portal/desktop",
                                              "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                              g_variant_new("(ost@a{sv})", session.c_str(), "hide-pets", guint64{0},
                                                            g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                              &error));
    // Emitting only queues the signal. The flush waits until it has been written out, before the
    // portal is asked to press.
    g_dbus_connection_flush_sync(impostor, nullptr, nullptr);

    // Then the portal itself presses the other one; by the time it has
    // arrived the impostor's has too.
    ASSERT_TRUE(portal->activate("quick-capture"));
    ASSERT_TRUE(eventually([&] { return shell.window("capture")->visible; }));
    EXPECT_FALSE(app->hidden.load());
    g_dbus_connection_close_sync(impostor, nullptr, nullptr);
    g_object_unref(impostor);
}

TEST_F(PortalHotkeys, ARestartedPortalGetsTheShortcutsAgain) {
    start_portal();
    register_both();
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    portal->stop();
    // With the old log gone, the one BindShortcuts line awaited below must come from the new
    // portal. Nothing is registered again here, so the bind has to follow from the portal's
    // return.
    std::filesystem::remove(dir / "portal.jsonl");
    start_portal();
    ASSERT_TRUE(eventually([&] { return portal->lines_of("BindShortcuts").size() == 1; }));
    ASSERT_TRUE(portal->activate("hide-pets"));
    EXPECT_TRUE(eventually([&] { return app->hidden.load(); }));
}

}  // namespace
}  // namespace hotkey

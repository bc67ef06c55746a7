/*
 * Checks how environment variables become a DesktopSession, and how that session and the call
 * watch's answer become Abilities and log lines. session_of feeds a plain map to read_session, so
 * these cases don't depend on the desktop the tests run on. The last test is the exception: it
 * asks for the session of the process itself. The log lines are compared word for word, so a
 * change of wording has to be made here too.
 */
#include "platform/session.h"

#include "platform/abilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace platform {
namespace {

using Env = std::map<std::string, std::string>;

// A name missing from the map is reported as unset, while an empty value is passed on as an empty
// string. The cases rely on this difference to test both.
DesktopSession session_of(const Env& env) {
    return read_session([&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

TEST(Session, TheSessionTypeDecidesThenTheDisplays) {
    // A type of wayland or x11 settles the matter whatever the displays say. "tty" names neither,
    // so the displays decide: with DISPLAY=:99 the result is X11, with no display it is Unknown.
    // When both displays are set and the type is missing, Wayland wins. An empty WAYLAND_DISPLAY
    // counts as no display.
    const std::vector<std::pair<Env, SessionKind>> cases = {
        {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, SessionKind::Wayland},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, SessionKind::X11},
        // A Wayland compositor started inside an X11 session: its X server is the session's.
        {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}, SessionKind::X11},
        // Started from a terminal that lost XDG_SESSION_TYPE, or a bare compositor.
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, SessionKind::Wayland},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, SessionKind::Wayland},
        {{{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", ":99"}}, SessionKind::X11},
        {{{"DISPLAY", ":99"}}, SessionKind::X11},
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":99"}}, SessionKind::X11},
        {{{"XDG_SESSION_TYPE", "tty"}}, SessionKind::Unknown},
        {{}, SessionKind::Unknown},
    };
    for (const auto& [env, kind] : cases) EXPECT_EQ(session_of(env).kind, kind) << ::testing::PrintToString(env);
}

TEST(Session, TheLogLineNamesWhatItWasToldAndTheXServer) {
    EXPECT_EQ(describe_session(session_of({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}})),
              "Wayland session (XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY=wayland-0), X11 through XWayland on :0");
    // Variables that were not given are written as "unset", so the log shows why the session was
    // judged as it was.
    EXPECT_EQ(describe_session(session_of({{"DISPLAY", ":99"}})),
              "X11 session (XDG_SESSION_TYPE=unset, WAYLAND_DISPLAY=unset) on :99");
    EXPECT_EQ(describe_session(session_of({})), "unknown session (XDG_SESSION_TYPE=unset, WAYLAND_DISPLAY=unset), X display unset");
}

// The X server shows every app's windows in an X11 session and only its own
// apps' under XWayland; without a display nothing is seen full screen.
// (What the snapshot offers per session: tests/commands/session_offers_test.cpp.)
TEST(Session, FullScreenWindowsAreSeenAsFarAsTheXServerKnowsThem) {
    const std::vector<std::pair<Env, FullScreenSight>> cases = {
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, FullScreenSight::AllApps},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, FullScreenSight::XWaylandApps},
        {{{"XDG_SESSION_TYPE", "tty"}}, FullScreenSight::None},
    };
    for (const auto& [env, sight] : cases) {
        // Both answers are tried in each session to show that seeing calls and seeing full-screen
        // windows don't influence each other.
        for (bool calls : {true, false}) {
            const Abilities can = session_abilities(session_of(env), calls);
            EXPECT_EQ(can.full_screen, sight) << ::testing::PrintToString(env);
            EXPECT_EQ(can.calls, calls);  // as the call watch found, in any session
            // Expected false in all the sessions tried, X11 included.
            EXPECT_FALSE(can.capture_exclusion);
        }
    }
}

TEST(Session, TheLogLineSaysWhatIsSeenAndWhyCallsAreNot) {
    const Env x11 = {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}};
    const Env tty = {{"XDG_SESSION_TYPE", "tty"}};
    // The four cases pair a session that sees full-screen windows with one that doesn't, each with
    // and without calls. The sentence changes shape as well as content: a missing ability is left
    // out when calls are seen, as in "sees calls;", but spelled out as "sees no full-screen
    // windows" when they are not.
    const std::vector<std::tuple<Env, bool, std::string>> cases = {
        {x11, true, "sees calls and full-screen windows of every app; cannot keep windows out of screen captures"},
        {x11, false,
         "sees full-screen windows of every app; calls can't be seen: no sound server answers and ALSA isn't there; "
         "cannot keep windows out of screen captures"},
        {tty, true, "sees calls; cannot keep windows out of screen captures"},
        {tty, false,
         "sees no full-screen windows; calls can't be seen: no sound server answers and ALSA isn't there; "
         "cannot keep windows out of screen captures"},
    };
    for (const auto& [env, calls, line] : cases) EXPECT_EQ(describe_abilities(session_abilities(session_of(env), calls)), line);
}

TEST(Session, TheProcessSessionIsReadOnce) {
    const DesktopSession& first = desktop_session();
    // Comparing addresses, not values, proves that both calls return the same object; two equal
    // readings would not pass.
    EXPECT_EQ(&first, &desktop_session());
}

}  // namespace
}  // namespace platform

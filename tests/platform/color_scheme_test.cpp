// The desktop's colour scheme from the desktop portal's settings, with the
// portal stand-in of tests/support/fake_desktop.py on a bus of the test's
// own. (tests/platform/color_scheme_gui_test.sh has the real portal.)
#include "platform/color_scheme.h"

#include <gio/gio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/session_services.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Heard = std::vector<std::optional<ColorScheme>>;

// The answers come on the default main context: the test runs it while it
// waits.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Watching {
    Heard heard;
    std::unique_ptr<ColorSchemeWatch> watch =
        ColorSchemeWatch::start([this](std::optional<ColorScheme> scheme) { heard.push_back(scheme); });
    bool hears(std::size_t n) {
        return run_until([&] { return heard.size() >= n; });
    }
};

TEST(ColorScheme, ThePortalsNumbersAreTheDesktopsChoice) {
    EXPECT_EQ(color_scheme_from_number(0), ColorScheme::NoPreference);
    EXPECT_EQ(color_scheme_from_number(1), ColorScheme::Dark);
    EXPECT_EQ(color_scheme_from_number(2), ColorScheme::Light);
    EXPECT_EQ(color_scheme_from_number(3), ColorScheme::NoPreference);  // a later meaning we don't know
}

TEST(ColorScheme, TheFirstAnswerIsWhatThePortalHas) {
    struct Case {
        const char* version;
        const char* value;
        std::optional<ColorScheme> want;
    } cases[] = {
        {"2", "1", ColorScheme::Dark},
        {"2", "2", ColorScheme::Light},
        {"2", "0", ColorScheme::NoPreference},
        // An older portal has Read alone, which wraps the value twice.
        {"1", "1", ColorScheme::Dark},
        {"1", "2", ColorScheme::Light},
        // A portal whose desktop publishes no colour scheme.
        {"2", "unset", std::nullopt},
        {"1", "unset", std::nullopt},
    };
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("version ") + c.version + ", color-scheme " + c.value);
        testing_support::FakeDesktopService portal({"appearance", c.version, c.value});
        ASSERT_TRUE(portal.ready());
        Watching w;
        ASSERT_TRUE(w.hears(1));
        EXPECT_EQ(w.heard, Heard{c.want});
        portal.stop();
    }
}

TEST(ColorScheme, WithoutAPortalOrABusTheDesktopSaysNothing) {
    {
        testing_support::PrivateBus bus;  // nobody owns the portal's name
        ASSERT_TRUE(bus.ok());
        Watching w;
        ASSERT_TRUE(w.hears(1));
        EXPECT_EQ(w.heard, Heard{std::nullopt});
    }
    // No bus at all: no address and no runtime folder with a bus socket.
    auto kept = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto address = kept("DBUS_SESSION_BUS_ADDRESS");
    const auto runtime = kept("XDG_RUNTIME_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    Watching none;
    EXPECT_EQ(none.heard, Heard{std::nullopt});  // at once
    if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    if (runtime) ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(ColorScheme, ChangesAreFollowedAndARestartedPortalIsAskedAgain) {
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    std::optional<testing_support::FakeDesktopService> portal;
    portal.emplace(std::vector<std::string>{"appearance", "2", "2"});
    ASSERT_TRUE(portal->ready());
    Watching w;
    ASSERT_TRUE(w.hears(1));
    // Another key of the namespace is no change of scheme; the signals come
    // in order, so the next change is the next thing heard.
    ASSERT_TRUE(portal->say("other"));
    ASSERT_TRUE(portal->say("set 1"));
    ASSERT_TRUE(w.hears(2));
    ASSERT_TRUE(portal->say("set 0"));
    ASSERT_TRUE(w.hears(3));
    EXPECT_EQ(w.heard, (Heard{ColorScheme::Light, ColorScheme::Dark, ColorScheme::NoPreference}));

    // Gone, the last answer stands; back, it is asked again.
    portal->stop();
    portal.emplace(std::vector<std::string>{"appearance", "1", "1"});
    ASSERT_TRUE(portal->ready());
    ASSERT_TRUE(w.hears(4));
    EXPECT_EQ(w.heard.back(), ColorScheme::Dark);
    EXPECT_EQ(w.heard.size(), 4u);
}

TEST(ColorScheme, AWatchThatEndsBeforeTheAnswerHearsNothing) {
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    testing_support::FakeDesktopService portal({"appearance", "2", "1"});
    ASSERT_TRUE(portal.ready());
    bool heard = false;
    auto watch = ColorSchemeWatch::start([&](std::optional<ColorScheme>) { heard = true; });
    watch.reset();
    // Another watch's answer shows the bus has long answered the first.
    Watching later;
    ASSERT_TRUE(later.hears(1));
    run_until([] { return false; }, 200ms);
    EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace platform

// The desktop session's services, each running for real: notifications on
// a private session bus, the session's idle monitors, and a PulseAudio
// server with a null output and input for the microphone and event sounds.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/json.h"
#include "platform/microphone.h"
#include "platform/notifications.h"
#include "platform/presence.h"
#include "platform/sounds.h"
#include "support/desktop.h"
#include "support/session_services.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::wait_until;

NotifierOptions purrlocke() {
    NotifierOptions options;
    options.app_name = "Purrlocke";
    options.desktop_entry = "com.brackenwolde.purrlocke";
    options.icon_name = "com.brackenwolde.purrlocke";
    return options;
}

TEST(Notifications, APostReachesTheServerUnderTheProgramsNameLauncherIconAndSound) {
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    testing_support::NotificationServer server;
    ASSERT_TRUE(server.ready());
    Notifier notifier(purrlocke());

    ASSERT_TRUE(notifier.post("Reminder", "Water the plants").ok());
    ASSERT_TRUE(notifier.post("Timer", "Tea", false).ok());
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    const json::Value call = json::read(calls[0]).value();
    EXPECT_EQ(call["app"], "Purrlocke");
    EXPECT_EQ(call["icon"], "com.brackenwolde.purrlocke");
    EXPECT_EQ(call["summary"], "Reminder");
    EXPECT_EQ(call["body"], "Water the plants");
    EXPECT_EQ(call["hints"]["desktop-entry"], "com.brackenwolde.purrlocke");
    EXPECT_EQ(call["hints"]["sound-name"], "message-new-instant");
    // The icon goes by name: no small picture beside it.
    EXPECT_FALSE(call["hints"].contains("image-data"));
    // A notification whose sound the program plays itself asks for none.
    const json::Value silent = json::read(calls[1]).value();
    EXPECT_FALSE(silent["hints"].contains("sound-name"));
    EXPECT_EQ(silent["hints"]["desktop-entry"], "com.brackenwolde.purrlocke");

}

TEST(Notifications, WithoutAServerAPostFailsWithTheReasonAndWorksOnceOneRuns) {
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    Notifier notifier(purrlocke());
    auto failed = notifier.post("Reminder", "Stretch");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("org.freedesktop.Notifications"), std::string::npos) << failed.error().message;
    EXPECT_FALSE(notifier.post("Reminder", "Stretch").ok());

    testing_support::NotificationServer server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(notifier.post("Reminder", "Stretch").ok());
    EXPECT_EQ(server.calls().size(), 1u);
}

TEST(IdleTime, TheSessionsIdleMonitorAnswersBeforeTheDisplay) {
    struct Case {
        const char* role;
        const char* desktop;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"gnome-idle", "GNOME", 420},  // milliseconds, whole seconds
        {"kde-idle", "KDE", 125},
        // Other screen savers count in other units: not asked.
        {"kde-idle", "XFCE", std::nullopt},
    };
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    for (const Case& c : cases) {
        ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        testing_support::FakeDesktopService monitor({c.role, std::string(c.role) == "gnome-idle" ? "420999" : "125000"});
        ASSERT_TRUE(monitor.ready()) << c.role;
        IdleClock clock(":987");  // no X display there: only the session can answer
        EXPECT_EQ(clock.idle_seconds(), c.want) << c.role << " on " << c.desktop;
        EXPECT_EQ(clock.source(), c.want ? IdleClock::Source::SessionMonitor : IdleClock::Source::NoAnswer);
        monitor.stop();
    }
}

TEST(IdleTime, WithoutASessionMonitorTheDisplayAnswers) {
    testing_support::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    IdleClock clock;  // the test display
    EXPECT_TRUE(clock.idle_seconds().has_value());
    // In a Wayland session that display would be XWayland's.
    EXPECT_EQ(clock.source(), IdleClock::Source::Display);
}

// A recording stream of another program, with commands to pause it.
struct Recorder {
    Child child;
    explicit Recorder(const char* source) : child({PULSE_RECORDER, source}) {}
    bool recording() { return child.wait_for_line("recording"); }
    bool cork(bool on) { return child.say(on ? "cork" : "uncork") && child.wait_for_line(on ? "corked" : "uncorked"); }
};

TEST(Microphone, ARunningRecordingOfAnotherProgramIsACall) {
    testing_support::PulseServer pulse;
    ASSERT_TRUE(pulse.ready());
    MicrophoneWatch watch("/nonexistent/asound");
    EXPECT_EQ(watch.server_answer(), false);

    auto says = [&](bool want) { return wait_until([&] { return watch.server_answer() == want; }, 10s); };
    {
        Recorder call("mic");
        ASSERT_TRUE(call.recording());
        EXPECT_TRUE(says(true));
        EXPECT_TRUE(watch.in_use());
        ASSERT_TRUE(call.cork(true));
        EXPECT_TRUE(says(false)) << "a paused recording is no call";
        ASSERT_TRUE(call.cork(false));
        EXPECT_TRUE(says(true));
    }
    EXPECT_TRUE(says(false)) << "the recording ended";

    // Recording what the speakers play is no microphone.
    Recorder screen("speakers.monitor");
    ASSERT_TRUE(screen.recording());
    EXPECT_EQ(watch.server_answer(), false);

    // Nor is a recording of this program's own.
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    int error = 0;
    pa_simple* own = pa_simple_new(nullptr, "own", PA_STREAM_RECORD, "mic", "own recording", &spec, nullptr, nullptr, &error);
    ASSERT_NE(own, nullptr) << pa_strerror(error);
    EXPECT_EQ(watch.server_answer(), false);
    pa_simple_free(own);
}

TEST(Microphone, AServerThatGoesAwayLeavesTheCheckToAlsa) {
    auto pulse = std::make_unique<testing_support::PulseServer>();
    ASSERT_TRUE(pulse->ready());
    MicrophoneWatch watch("/nonexistent/asound");
    EXPECT_TRUE(watch.can_see());
    EXPECT_EQ(watch.sight(), MicrophoneWatch::Sight::SoundServer);
    EXPECT_EQ(watch.server_answer(), false);
    pulse.reset();
    EXPECT_FALSE(watch.server_answer().has_value());
    EXPECT_FALSE(watch.in_use());
    // With no ALSA to fall back on, nothing can tell.
    EXPECT_EQ(watch.sight(), MicrophoneWatch::Sight::Nothing);
    EXPECT_FALSE(watch.can_see());
}

TEST(EventSounds, TheAlarmPlaysIntoTheSoundServer) {
    testing_support::PulseServer pulse;
    ASSERT_TRUE(pulse.ready());
    // Watch the server's events; a probe sink that is seen shows the watch is on.
    Child events({"pactl", "subscribe"});
    auto saw = [&](const std::string& what, std::chrono::milliseconds limit) {
        while (auto line = events.line(limit))
            if (line->find(what) != std::string::npos) return true;
        return false;
    };
    bool watching = false;
    for (int probe = 0; probe < 50 && !watching; ++probe) {
        const std::string load = "pactl load-module module-null-sink sink_name=probe" + std::to_string(probe) + " >/dev/null";
        ASSERT_EQ(std::system(load.c_str()), 0);
        watching = saw("'new' on sink #", 500ms);
    }
    ASSERT_TRUE(watching) << "pactl subscribe saw nothing";

    EventSounds sounds("Purrlocke", "com.brackenwolde.purrlocke");
    int beeps = 0;
    ring_alarm(sounds, SoundTheme{}, [&] { ++beeps; });
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(saw("'new' on sink-input #", 10s)) << "nothing played";

    EXPECT_EQ(sounds.play({"no-such-event-in-any-theme"}, "", SoundTheme{}), SoundOutcome::NotInTheme);
    EXPECT_EQ(sounds.play({"bell"}, "", SoundTheme{"", false}), SoundOutcome::Disabled);
}

TEST(EventSounds, WithoutASoundServerTheDisplaysBellRings) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/purrlocke-test/native", 1);
    ::setenv("CANBERRA_DRIVER", "pulse", 1);  // no sound card fallback on the test machine
    EventSounds sounds("Purrlocke", "com.brackenwolde.purrlocke");
    int beeps = 0;
    ring_alarm(sounds, SoundTheme{}, [&] { ++beeps; });
    EXPECT_EQ(beeps, 1);
}

}  // namespace
}  // namespace platform

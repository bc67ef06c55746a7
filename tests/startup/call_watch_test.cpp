// Calls as the program sets them up: the start asks the real sound server
// (a PulseAudio of the test's own) whether calls can be seen, and the
// buddy's host watches the microphone only then, saying in the log when the
// watch loses its source and gets it back.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "buddy/app_host.h"
#include "lib/services.h"
#include "platform/abilities.h"
#include "platform/microphone.h"
#include "support/desktop.h"
#include "support/session_services.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNoServer = "unix:/nonexistent/purrlocke-test/native";
constexpr const char* kLost = "calls: no sound server answers and ALSA isn't there";

// Machines with a sound card fall back on ALSA when the server goes.
bool has_alsa() {
    std::error_code ec;
    return std::filesystem::is_directory("/proc/asound", ec);
}

std::size_t lines_with(const testing_support::LogCapture& logs, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& line : logs.lines()) n += line.find(text) != std::string::npos;
    return n;
}

// Another program recording from the server's null input.
struct Recording {
    testing_support::Child child{{PULSE_RECORDER, "mic"}};
    bool started() { return child.wait_for_line("recording"); }
};

struct CallWatch : ::testing::Test {
    startup_testing::AppFixture fixture;
    shell::MemoryShell& shell = *fixture.shell;
    void TearDown() override { ::unsetenv("PULSE_SERVER"); }

    bool calls_offered() {
        const auto* can = shell.try_state<platform::Abilities>();
        return can && can->calls;
    }
};

TEST_F(CallWatch, WithASoundServerCallsAreOfferedAndALostServerIsLoggedOnce) {
    auto pulse = std::make_unique<testing_support::PulseServer>();
    ASSERT_TRUE(pulse->ready());
    install_desktop_abilities(shell);
    EXPECT_TRUE(calls_offered());

    testing_support::LogCapture logs("purrlocke_lib::buddy");
    auto host = buddy::make_app_buddy_host(shell, *fixture.app, {});
    EXPECT_FALSE(host->microphone_in_use());  // nobody records
    {
        Recording call;
        ASSERT_TRUE(call.started());
        EXPECT_TRUE(testing_support::wait_until([&] { return host->microphone_in_use(); }, 10s));
    }
    EXPECT_EQ(lines_with(logs, "calls:"), 0u);

    pulse.reset();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(host->microphone_in_use());
    if (has_alsa()) {
        EXPECT_EQ(lines_with(logs, "calls: now seen through ALSA's capture devices"), 1u);
    } else {
        EXPECT_EQ(lines_with(logs, kLost), 1u) << ::testing::PrintToString(logs.lines());
    }

    // A server that is back is used again, and the log says so once.
    pulse = std::make_unique<testing_support::PulseServer>();
    ASSERT_TRUE(pulse->ready());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(host->microphone_in_use());
    EXPECT_EQ(lines_with(logs, "calls: now seen through the sound server"), 1u);
}

TEST_F(CallWatch, WithNoWayToSeeCallsNoneAreOfferedOrWatchedFor) {
    if (has_alsa()) GTEST_SKIP() << "this machine has ALSA, which sees calls without a sound server";
    ::setenv("PULSE_SERVER", kNoServer, 1);
    install_desktop_abilities(shell);
    EXPECT_FALSE(calls_offered());

    testing_support::LogCapture logs("purrlocke_lib::buddy");
    auto host = buddy::make_app_buddy_host(shell, *fixture.app, {});
    EXPECT_FALSE(host->microphone_in_use());
    // Nor does a server that comes up later with a call on it: what the
    // pages don't offer does nothing.
    testing_support::PulseServer pulse;
    ASSERT_TRUE(pulse.ready());
    Recording call;
    ASSERT_TRUE(call.started());
    ASSERT_TRUE(platform::MicrophoneWatch().server_answer() == true);  // the call is there to see
    EXPECT_FALSE(host->microphone_in_use());
    EXPECT_EQ(lines_with(logs, "calls:"), 0u);
}

}  // namespace
}  // namespace app

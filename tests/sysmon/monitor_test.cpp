/*
 * Drives the Monitor one pass at a time on a fixture machine and a hand-moved clock, so intervals
 * and sample ages are exact and need no real waiting. Each test sets the settings, calls pass(),
 * then looks at three results: the time limit it returns, the lines it published and whether the
 * shared sampler slot in the app state is filled. The sample command uses that same slot and is
 * tested here too. The fixture's processor counters stay the same after setup, so a real reading
 * shows CPU 0%.
 */
#include <gtest/gtest.h>

#include <thread>

#include "commands/sysmon/sample_command.h"
#include "fixture.h"
#include "sysmon/sysmon.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;

// CPU comes in percent but memory as a fraction, so 0.41 reads 41%. A missing figure leaves out
// its piece and separator; with none at all a placeholder stands in. 50 °C gives 50 * 9 / 5 + 32 =
// 122 °F.
TEST(TrayLine, PiecesAndRounding) {
    struct Case {
        TrayFigures f;
        bool fahrenheit;
        const char* line;
    };
    const Case cases[] = {
        {{7.2f, 0.41f, std::nullopt, std::nullopt}, false, "CPU 7% \u00b7 Memory 41%"},
        {{12.0f, 0.48f, 51.0f, 80}, false, "CPU 12% \u00b7 Memory 48% \u00b7 51 \u00b0C \u00b7 Battery 80%"},
        {{std::nullopt, std::nullopt, 50.0f, std::nullopt}, true, "122 \u00b0F"},
        {{std::nullopt, std::nullopt, 36.5f, std::nullopt}, false, "36 \u00b0C"},  // halves go to even
        {{std::nullopt, std::nullopt, 37.5f, std::nullopt}, false, "38 \u00b0C"},
        {{0.5f, std::nullopt, std::nullopt, 5}, false, "CPU 0% \u00b7 Battery 5%"},
        {{}, false, "System: measuring\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(tray_line(c.f, c.fahrenheit), c.line);
}

// The hooks capture this, so monitor is declared last and destroyed first, while everything they
// use still exists.
struct MonitorTest : ::testing::Test {
    testing::Tree tree;
    testing::FakeClock clock;
    state::AppState app{state::DataPaths::in("/nonexistent")};
    std::vector<std::string> published;
    int created = 0;
    bool fahrenheit = false;
    std::unique_ptr<Monitor> monitor;

    void SetUp() override {
        tree.basic_machine();
        MonitorHooks hooks;
        // Counts only samplers made through this hook; one that a test puts into app.sampler
        // itself leaves created at 0.
        hooks.create_sampler = [this] {
            ++created;
            return std::shared_ptr<SysmonSampler>(create_sampler(tree.roots(), clock.clock()));
        };
        hooks.publish = [this](const std::string& line) { published.push_back(line); };
        hooks.fahrenheit_locale = [this] { return fahrenheit; };
        monitor = std::make_unique<Monitor>(app, std::move(hooks));
    }

    // Sets both the stored settings and the separate app.sysmon_enabled flag. A test that needs
    // the two to disagree changes the flag afterwards.
    void configure(bool enabled, bool tray_line,
                   settings::TemperatureUnit unit = settings::TemperatureUnit::System) {
        app.settings.with([&](settings::Settings& s) {
            s.sysmon.enabled = enabled;
            s.sysmon.tray_line = tray_line;
            s.sysmon.temperature = unit;
        });
        app.sysmon_enabled.store(enabled);
    }
    bool has_sampler() { return static_cast<bool>(app.sampler.copy()); }
};

// The tray line is on here, yet the main switch wins. An empty limit means waiting with no
// timeout.
TEST_F(MonitorTest, OffDropsTheSamplerAndWaitsUntilWoken) {
    app.sampler.set(std::shared_ptr<SysmonSampler>(create_sampler(tree.roots(), clock.clock())));
    configure(false, true);
    EXPECT_EQ(monitor->pass(), std::nullopt);
    EXPECT_FALSE(has_sampler());
    EXPECT_TRUE(published.empty());
}

TEST_F(MonitorTest, TrayModePublishesChangedLinesEveryFiveSecondsOrFifteenOnSaver) {
    configure(true, true);
    EXPECT_EQ(monitor->pass(), 5000ms);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(published.size(), 1u);
    // 12,000,000 of 16,000,000 kB are available, so 4 / 16 = 25% is in use.
    EXPECT_EQ(published[0], "CPU 0% \u00b7 Memory 25%");

    clock.advance(5s);
    app.energy_saver.store(true);
    EXPECT_EQ(monitor->pass(), 15000ms);
    EXPECT_EQ(published.size(), 1u);  // unchanged: not published again
    EXPECT_EQ(created, 1);

    tree.write("sys/class/hwmon/hwmon0/name", "k10temp\n");
    // hwmon gives thousandths of a degree: 50000 is 50 °C, shown as 122 °F.
    tree.write("sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    app.sampler.set(nullptr);  // the sensor list is read when a sampler is made
    configure(true, true, settings::TemperatureUnit::Fahrenheit);
    monitor->pass();
    EXPECT_EQ(published.back(), "CPU 0% \u00b7 Memory 25% \u00b7 122 \u00b0F");
}

TEST_F(MonitorTest, AFreshSampleFromTheTabIsReused) {
    configure(true, true);
    auto sampler = std::shared_ptr<SysmonSampler>(create_sampler(tree.roots(), clock.clock()));
    SysmonSample s = sample_system(*sampler, false);
    s.cpu.usage = 77.0f;
    // Marks the stored sample with a figure the fixture can't produce, so a 77 in the line proves
    // reuse.
    sampler->last_sample->sample.cpu.usage = 77.0f;
    app.sampler.set(sampler);
    clock.advance(900ms);
    monitor->pass();
    EXPECT_EQ(published.back().substr(0, 7), "CPU 77%");
    clock.advance(100ms);  // a whole second old: read anew
    monitor->pass();
    EXPECT_EQ(published.back().substr(0, 6), "CPU 0%");
}

// wake(true) asks for the sampler's release, and the next pass acts on it; wake(false) only wakes.
TEST_F(MonitorTest, ReleaseDropsTheSamplerOnlyWithoutTheTrayLine) {
    configure(true, false);
    app.sampler.set(std::shared_ptr<SysmonSampler>(create_sampler(tree.roots(), clock.clock())));
    EXPECT_EQ(monitor->pass(), std::nullopt);  // idle: kept for the tab
    EXPECT_TRUE(has_sampler());
    app.sysmon_wake.wake(true);
    monitor->pass();
    EXPECT_FALSE(has_sampler());

    configure(true, true);
    monitor->pass();
    app.sysmon_wake.wake(true);
    EXPECT_EQ(monitor->pass(), 5000ms);
    EXPECT_TRUE(has_sampler());
}

// The published line is compared with the last one, which is forgotten on leaving tray mode;
// otherwise the third pass would publish nothing.
TEST_F(MonitorTest, LeavingTrayModeForgetsTheLineSoItIsPublishedAgain) {
    configure(true, true);
    monitor->pass();
    configure(true, false);
    monitor->pass();
    configure(true, true);
    monitor->pass();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], published[1]);
}

TEST_F(MonitorTest, SettingsNotAppliedYetMeansNoReading) {
    configure(true, true);
    app.sysmon_enabled.store(false);
    EXPECT_EQ(monitor->pass(), 5000ms);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(published.empty());
}

TEST_F(MonitorTest, AWakeUpDuringAPassEndsTheFollowingWaitAtOnce) {
    configure(true, false);
    auto limit = monitor->pass();
    app.sysmon_wake.wake(false);  // arrives after the pass cleared the flag
    app.sysmon_wake.wake(false);
    monitor->wait(limit);      // returns at once instead of waiting forever
    monitor->wait(60000ms);    // still woken: no wait either
    monitor->pass();           // the next pass clears it
    // The order of wake and wait doesn't matter: a wake that comes first stays set until a pass
    // clears it. A lost wake would show as a hang, not as a failed check.
    std::thread waker([this] {
        std::this_thread::sleep_for(20ms);
        app.sysmon_wake.wake(false);
    });
    monitor->wait(std::nullopt);  // until woken
    waker.join();
    SUCCEED();
}

TEST_F(MonitorTest, TheSampleCommandAnswersNullAndDropsTheSamplerWhileOff) {
    auto create = [this] {
        ++created;
        return std::shared_ptr<SysmonSampler>(create_sampler(tree.roots(), clock.clock()));
    };
    configure(false, false);
    EXPECT_EQ(commands::sysmon_cmd::sysmon_sample_job(app, true, create), std::nullopt);
    EXPECT_EQ(created, 0);

    configure(true, false);
    auto first = commands::sysmon_cmd::sysmon_sample_job(app, false, create);
    ASSERT_TRUE(first);
    EXPECT_EQ(created, 1);
    clock.advance(100ms);
    auto second = commands::sysmon_cmd::sysmon_sample_job(app, false, create);
    // The second answer, 100 ms later, is the stored sample, so even its serialised text is
    // identical.
    EXPECT_EQ(write_sample(second), write_sample(first));
    EXPECT_EQ(created, 1);

    configure(false, false);
    EXPECT_EQ(commands::sysmon_cmd::sysmon_sample_job(app, false, create), std::nullopt);
    EXPECT_FALSE(has_sampler());
    configure(true, false);
    commands::sysmon_cmd::sysmon_sample_job(app, false, create);
    EXPECT_EQ(created, 2);
}

}  // namespace
}  // namespace sysmon

/*
 * Runs the sampler against a fake file tree and a fake clock, so counters, time and pauses are set
 * by the tests and no real waiting happens. Creation takes the first baselines, and each later
 * measurement turns the counter change since its baseline into a rate. The tests move the clock or
 * overwrite a baseline to reach the limits where a sample is reused, where the sampler pauses
 * first, or where a rate is left out. Two plain tests at the end cover the mapping of platform
 * power states and the clock conversion without the fixture.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Tree;

struct SamplerTest : ::testing::Test {
    Tree tree;
    FakeClock clock;
    // Declared last, so it is destroyed before the tree and the clock it was created from.
    std::unique_ptr<SysmonSampler> sampler;

    void SetUp() override {
        tree.basic_machine();
        tree.sizes["/"] = {1000, 400};
        tree.net({{"eth0", 1000, 10, 500, 5}});
        tree.addresses = {{"eth0", "192.168.1.20"}};
        // Creation reads the machine facts and the first counters, so the tree has to be filled
        // before this call.
        sampler = create_sampler(tree.roots(), clock.clock());
    }
};

TEST_F(SamplerTest, CreationReadsFactsOnceAndPausesAQuarterSecond) {
    EXPECT_EQ(clock.pauses, (std::vector<Duration>{250ms}));
    EXPECT_EQ(sampler->overview.chip, "Test CPU 3000");
    EXPECT_EQ(sampler->overview.os_version, "12 (6.1.0-test)");
    EXPECT_EQ(sampler->overview.memory_bytes, 16000000ull * 1024);
    // The baseline is taken before the pause and the pause moves the fake clock, so it lies
    // exactly 250 ms in the past.
    EXPECT_EQ(sampler->cpu_baseline, clock.t - 250ms);
}

TEST_F(SamplerTest, TheFirstSampleDoesNotWaitAndCoversTheCreationPause) {
    tree.stat({{150, 950}, {75, 475}, {75, 475}});
    // Against the counters from SetUp this adds 2500 bytes and 10 packets in, and 250 bytes out.
    // Over 0.25 s that gives 10000 bytes/s, 40 packets/s and 1000 bytes/s.
    tree.net({{"eth0", 1000 + 2500, 20, 500 + 250, 5}});
    SysmonSample s = sample_system(*sampler, false);
    // Still the one pause from creation: its 250 ms already form a long enough window for the
    // first sample.
    EXPECT_EQ(clock.pauses.size(), 1u);
    EXPECT_FLOAT_EQ(*s.cpu.usage, 50.0f);
    ASSERT_EQ(s.cpu.cores.size(), 2u);
    EXPECT_EQ(s.cpu.cores[1].kind, CoreKind::Unknown);
    EXPECT_EQ(s.at_ms, static_cast<std::uint64_t>(clock.wall));
    EXPECT_EQ(s.overview.uptime_secs, 12345u);
    EXPECT_EQ(s.memory.used, 4000000ull * 1024);
    EXPECT_EQ(s.network.rx_rate, 10000u);  // 2500 bytes over 0.25 s
    EXPECT_EQ(s.network.tx_rate, 1000u);
    EXPECT_EQ(s.network.packets_in, 40.0f);
    EXPECT_EQ(s.network.rx_total, 3500u);
    EXPECT_EQ(s.network.interface_name, "eth0");
    EXPECT_EQ(s.network.ipv4, "192.168.1.20");
    ASSERT_EQ(s.disks.volumes.size(), 1u);
    EXPECT_EQ(s.disks.volumes[0].name, "Local Disk (/)");
    EXPECT_EQ(s.processes, std::nullopt);
    EXPECT_EQ(s.gpus.size(), 0u);
    EXPECT_DOUBLE_EQ(s.cpu.load.five, 12.25);
}

TEST_F(SamplerTest, ASampleUnderHalfASecondOldIsHandedOutAgain) {
    SysmonSample first = sample_system(*sampler, false);
    clock.advance(100ms);
    // The counters change so that a new measurement would give different text. Equal text
    // therefore proves that the first sample was returned again.
    tree.stat({{900, 900}, {450, 450}, {450, 450}});
    SysmonSample again = sample_system(*sampler, false);
    EXPECT_EQ(write_sample(again), write_sample(first));

    // Asking for processes measures anew, after a pause when the process
    // window is shorter than a quarter second... (it is 350 ms here: none).
    SysmonSample with = sample_system(*sampler, true);
    EXPECT_NE(with.at_ms, first.at_ms);
    ASSERT_TRUE(with.processes);
    EXPECT_EQ(clock.pauses.size(), 1u);

    // ...and a sample without processes right after keeps the process block.
    clock.advance(100ms);
    // The previous sample is 100 ms old and is reused whole, process block included, although this
    // call does not ask for processes.
    SysmonSample without = sample_system(*sampler, false);
    EXPECT_TRUE(without.processes);
    EXPECT_EQ(without.at_ms, with.at_ms);
}

TEST_F(SamplerTest, ProcessesWaitForAQuarterSecondWindow) {
    sample_system(*sampler, true);  // process window: 250 ms since creation, no wait
    EXPECT_EQ(clock.pauses.size(), 1u);
    // 600 ms puts the last sample past the half-second reuse limit, so the next call really
    // measures.
    clock.advance(600ms);
    sample_system(*sampler, false);  // no processes: the process table stays put
    clock.advance(100ms);
    sample_system(*sampler, true);  // 700 ms since the last process refresh: no wait
    EXPECT_EQ(clock.pauses.size(), 1u);
    clock.advance(600ms);
    // Shortens the process window to 100 ms, below the quarter second it needs, so the following
    // call has to pause once more.
    sampler->process_baseline = clock.t - 100ms;
    sample_system(*sampler, true);
    EXPECT_EQ(clock.pauses.size(), 2u);
}

TEST_F(SamplerTest, OldBaselinesAreRenewedAndTheSampleWaits) {
    // 31 s is just beyond the 30 s limit for a usable baseline.
    clock.advance(31s);
    // The counter jumps from 1000 to 999999. Measured from the old baseline this would show up as
    // a rate, but the total alone may reflect it.
    tree.net({{"eth0", 999999, 20, 500, 5}});
    SysmonSample s = sample_system(*sampler, false);
    EXPECT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(s.network.rx_rate, 0u);  // the renewal took the jump; the window is 250 ms
    EXPECT_EQ(s.network.rx_total, 999999u);
}

TEST_F(SamplerTest, NetworkRatesOnlyForWindowsOfAFifthToThirtySeconds) {
    sample_system(*sampler, false);
    clock.advance(600ms);
    // A 100 ms window is below the 200 ms minimum, so the rates are left empty while the totals
    // are still reported.
    sampler->network_baseline = clock.t - 100ms;
    SysmonSample s = sample_system(*sampler, false);
    EXPECT_EQ(s.network.rx_rate, std::nullopt);
    EXPECT_EQ(s.network.packets_out, std::nullopt);
    EXPECT_EQ(s.network.rx_total, 1000u);
    // A baseline that lies after now counts as no time at all.
    clock.advance(600ms);
    sampler->network_baseline = clock.t + 5s;
    sampler->cpu_baseline = clock.t + 5s;
    s = sample_system(*sampler, false);
    EXPECT_EQ(s.network.rx_rate, std::nullopt);
}

TEST_F(SamplerTest, ThePowerBlockFollowsTheSupplyTree) {
    tree.write("sys/class/power_supply/BAT0/type", "Battery\n");
    tree.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    tree.write("sys/class/power_supply/BAT0/capacity", "57\n");
    tree.write("sys/class/power_supply/BAT0/energy_now", "30000000\n");
    // 30000000 of energy at a draw of 10000000 lasts 3 hours, which is the 180 minutes expected
    // below.
    tree.write("sys/class/power_supply/BAT0/power_now", "10000000\n");
    tree.write("sys/class/power_supply/AC/type", "Mains\n");
    // With the mains supply offline, the source has to come out as the battery.
    tree.write("sys/class/power_supply/AC/online", "0\n");
    SysmonSample s = sample_system(*sampler, false);
    EXPECT_EQ(s.power.source, PowerSource::Battery);
    ASSERT_TRUE(s.power.battery);
    EXPECT_EQ(s.power.battery->percent, 57);
    EXPECT_EQ(s.power.battery->state, BatteryState::Discharging);
    EXPECT_EQ(s.power.battery->minutes_left, 180u);
}

TEST(PowerMapping, StatesFromThePlatformStatus) {
    struct Case {
        const char* what;
        platform::PowerStatus in;
        std::optional<PowerSource> source;
        // Doubles as the expectation for the battery block itself: no state here means that the
        // result must have no battery.
        std::optional<BatteryState> state;
        std::optional<std::uint32_t> minutes;
    };
    // Without the charging flag, the percentage decides on mains power: 100 gives Charged and 80
    // gives NotCharging. A remaining time of 0 minutes is reported as no estimate, while 59 passes
    // through.
    const Case cases[] = {
        {"a desktop", {}, std::nullopt, std::nullopt, std::nullopt},
        {"mains, no battery", {.on_battery = false}, PowerSource::Ac, std::nullopt, std::nullopt},
        {"charging", {.on_battery = false, .battery_percent = 57, .charging = true}, PowerSource::Ac,
         BatteryState::Charging, std::nullopt},
        {"full", {.on_battery = false, .battery_percent = 100}, PowerSource::Ac, BatteryState::Charged, std::nullopt},
        {"plugged in, not charging", {.on_battery = false, .battery_percent = 80}, PowerSource::Ac,
         BatteryState::NotCharging, std::nullopt},
        {"discharging", {.on_battery = true, .battery_percent = 30, .minutes_left = 59}, PowerSource::Battery,
         BatteryState::Discharging, 59u},
        {"under a minute left", {.on_battery = true, .battery_percent = 30, .minutes_left = 0}, PowerSource::Battery,
         BatteryState::Discharging, std::nullopt},
        {"unknown time left", {.on_battery = true, .battery_percent = 30}, PowerSource::Battery,
         BatteryState::Discharging, std::nullopt},
    };
    for (const Case& c : cases) {
        PowerStatus p = power_from_platform(c.in);
        EXPECT_EQ(p.source, c.source) << c.what;
        EXPECT_EQ(p.battery.has_value(), c.state.has_value()) << c.what;
        // The presence check above does not stop the loop, so both sides are tested here before
        // they are dereferenced.
        if (p.battery && c.state) {
            EXPECT_EQ(p.battery->state, *c.state) << c.what;
            EXPECT_EQ(p.battery->minutes_left, c.minutes) << c.what;
        }
    }
    EXPECT_TRUE(power_from_platform({.battery_saver = true}).low_power_mode);
}

TEST(SamplerClockTest, WallClockBefore1970ReadsZero) {
    SamplerClock c;
    // Converted straight to unsigned, -5000 would wrap to a huge timestamp, so times before the
    // epoch are held at zero.
    c.wall_ms = [] { return std::int64_t{-5000}; };
    EXPECT_EQ(c.wall_ms_since_1970(), 0u);
}

}  // namespace
}  // namespace sysmon

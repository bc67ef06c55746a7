/*
 * Checks that check_power_saver turns the power status and the energy saver setting into one flag
 * on the app state, and tells the pet window, the sysmon waiter and the manager window when that
 * flag changes. The fixture tests edit a fake supply tree or the setting, run a check, then read
 * the texts on the pet's channel, the wake flag and the manager's events. The channel and wake
 * helpers consume what they read, so a test drains them before the next step. The pace test stands
 * apart and feeds in made-up times.
 */
#include "power/power_saver.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell/memory_shell.h"
#include "state/broadcast.h"

namespace power {
namespace {

// A power_supply fixture tree that the test rewrites between checks.
struct Supplies {
    std::filesystem::path root;
    bool profile_saver = false;
    Supplies() {
        std::string pattern = (std::filesystem::temp_directory_path() / "purrlocke-power-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
    }
    ~Supplies() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Creates the supply's directory on first use and replaces the attribute's old content, ending
    // in a newline as sysfs attributes do.
    void write(const std::string& supply, const std::string& attr, const std::string& value) {
        std::filesystem::create_directories(root / supply);
        std::ofstream(root / supply / attr) << value << "\n";
    }
    void mains(bool online) {
        write("AC", "type", "Mains");
        write("AC", "online", online ? "1" : "0");
    }
    void battery(const std::string& status) {
        write("BAT0", "type", "Battery");
        write("BAT0", "status", status);
    }
    // The callable keeps a pointer to this object and reads the tree and profile_saver at each
    // call, so later edits show up in it, and it must not outlive the object.
    PowerReader reader() {
        return [this] {
            return platform::read_power_status({.supply_root = root, .battery_saver = [this] { return profile_saver; }});
        };
    }
};

struct EnergySaver : ::testing::Test {
    shell::MemoryShell shell;
    shell::TempFolders folders;
    // Declared after folders because its initializer reads the data path from there.
    state::AppState app{state::DataPaths::in(folders.folders().data)};
    Supplies supplies;
    std::uint32_t channel = 0;
    // Number of channel texts already looked at; saver_texts starts from this index.
    std::size_t seen = 0;

    void SetUp() override {
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
        std::string label = state::pet_window_label("0a1b2c3d");
        // The window entry has to be in place before a channel can be set for its label.
        app.instances.lock()->emplace(label, state::PetWindow{.instance = {.id = "0a1b2c3d", .pet_key = "l_cat"}});
        channel = shell.open_channel(label);
        ASSERT_TRUE(state::set_pet_channel(app, label, shell.channel_from_arg(label, shell::MemoryShell::channel_arg(channel))));
        seen = shell.channel_texts(channel).size();  // the channel hand-over's own messages, if any
    }

    void set_setting(bool on) { app.settings.lock()->energy_saver = on; }
    bool check() { return check_power_saver(shell, app, supplies.reader()); }

    // Counts over all events so far without consuming them, so callers compare the number before
    // and after a check.
    int run_state_events() {
        int n = 0;
        for (const auto& e : shell.events_for("manager")) n += e.event == "run-state-changed";
        return n;
    }
    // Clears woken under the lock, so a second call without a new wake returns false. A wake that
    // comes with release set doesn't count.
    bool take_sysmon_wake() {
        std::lock_guard lock(app.sysmon_wake.mutex);
        bool woken = app.sysmon_wake.woken;
        app.sysmon_wake.woken = false;
        return woken && !app.sysmon_wake.release;
    }
    // The "saver" messages the pet got since the last call.
    std::vector<std::string> saver_texts() {
        auto texts = shell.channel_texts(channel);
        std::vector<std::string> out;
        for (std::size_t i = seen; i < texts.size(); ++i)
            if (texts[i].find("\"saver\"") != std::string::npos) out.push_back(texts[i]);
        // Moves past all texts, including those that weren't saver messages, so they aren't
        // searched again.
        seen = texts.size();
        return out;
    }
};

TEST_F(EnergySaver, FollowsThePowerSupplyWhileTheSettingIsOn) {
    set_setting(true);
    struct Step {
        const char* name;
        std::function<void(Supplies&)> change;
        bool saver;
        bool changed;
    };
    // The steps share one tree and one flag, so their order matters: each starts from what the
    // previous one left. "Still on battery" edits nothing, so the saver stays true and nothing may
    // be sent.
    const Step steps[] = {
        {"mains online", [](Supplies& s) { s.mains(true), s.battery("Charging"); }, false, false},
        {"unplugged: battery discharging", [](Supplies& s) { s.mains(false), s.battery("Discharging"); }, true, true},
        {"still on battery", [](Supplies&) {}, true, false},
        {"plugged back in", [](Supplies& s) { s.mains(true), s.battery("Charging"); }, false, true},
        {"power-saver profile on mains", [](Supplies& s) { s.profile_saver = true; }, true, true},
        {"profile off", [](Supplies& s) { s.profile_saver = false; }, false, true},
        {"battery removed, mains offline", [](Supplies& s) {
             // An offline mains entry without a battery doesn't count as running on battery.
             std::filesystem::remove_all(s.root / "BAT0");
             s.mains(false);
         }, false, false},
        {"no supply entries at all", [](Supplies& s) { std::filesystem::remove_all(s.root / "AC"); }, false, false},
    };
    // Reaches 4 by the end: unplugged, plugged back in, profile on, profile off.
    int expected_events = 0;
    for (const auto& step : steps) {
        step.change(supplies);
        int before = run_state_events();
        EXPECT_EQ(check(), step.saver) << step.name;
        EXPECT_EQ(app.energy_saver.load(), step.saver) << step.name;
        auto texts = saver_texts();
        if (step.changed) {
            ++expected_events;
            EXPECT_EQ(texts, std::vector<std::string>{step.saver ? R"({"type":"saver","on":true})"
                                                                 : R"({"type":"saver","on":false})"})
                << step.name;
            EXPECT_TRUE(take_sysmon_wake()) << step.name;
            EXPECT_EQ(run_state_events(), before + 1) << step.name;
        } else {
            EXPECT_TRUE(texts.empty()) << step.name;
            EXPECT_FALSE(take_sysmon_wake()) << step.name;
            EXPECT_EQ(run_state_events(), before) << step.name;
        }
    }
    EXPECT_EQ(run_state_events(), expected_events);
}

TEST_F(EnergySaver, SettingOffClearsTheFlagEvenOnBattery) {
    supplies.mains(false);
    supplies.battery("Discharging");
    set_setting(true);
    EXPECT_TRUE(check());
    // Drops the messages and the wake from switching on, so the checks below see just those from
    // switching off.
    saver_texts();
    take_sysmon_wake();

    set_setting(false);
    EXPECT_FALSE(check());
    EXPECT_EQ(saver_texts(), std::vector<std::string>{R"({"type":"saver","on":false})"});
    EXPECT_TRUE(take_sysmon_wake());
    // The run state the manager gets carries the cleared flag.
    auto events = shell.events_for("manager");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event, "run-state-changed");
    // The default is true, so a payload without the key fails here as well.
    EXPECT_EQ(events.back().payload.value("saver", true), false);

    EXPECT_FALSE(check());  // no change: nothing sent again
    EXPECT_TRUE(saver_texts().empty());
}

TEST_F(EnergySaver, SettingOffNeverReadsThePowerStatus) {
    set_setting(false);
    bool read = false;
    // A reader that reports battery power would turn the saver on if it were asked, so both the
    // result and the read flag show whether it was.
    EXPECT_FALSE(check_power_saver(shell, app, [&read] {
        read = true;
        return platform::PowerStatus{.on_battery = true};
    }));
    EXPECT_FALSE(read);
}

// All eight threads find the flag off and the battery discharging. Comparing and changing the flag
// must be one atomic step, or several threads would each see a change and report it.
TEST_F(EnergySaver, ConcurrentChecksReportOneChange) {
    supplies.mains(false);
    supplies.battery("Discharging");
    set_setting(true);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([this] { check(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(saver_texts().size(), 1u);
    EXPECT_EQ(run_state_events(), 1);
}

TEST(PowerCheckPace, FirstPassThenEveryThirtyWholeSeconds) {
    using namespace std::chrono_literals;
    const PowerCheckPace::Clock::time_point t0{1000s};
    struct Step {
        std::chrono::milliseconds at;
        bool due;
    };
    // Each step's time is since t0; a due step becomes the last check.
    const Step steps[] = {
        {0ms, true},       // the first pass
        {1000ms, false},   //
        {29999ms, false},  // 29.999 s: not yet 30 whole seconds
        {30000ms, true},   // exactly 30 s
        {45000ms, false},  // 15 s after the last check
        {61000ms, true},   // 31 s after it
    };
    // One object runs through all steps because it remembers the last due time: the check at 30 s
    // makes 45 s too early and 61 s due.
    PowerCheckPace pace;
    for (const auto& s : steps) EXPECT_EQ(pace.due(t0 + s.at), s.due) << s.at.count() << " ms";
}

}  // namespace
}  // namespace power

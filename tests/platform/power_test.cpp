/*
 * Checks how read_power_status turns a folder of supply attributes into a PowerStatus, with real
 * files in a temporary directory in place of the machine's own supplies. SupplyTree writes the
 * files and then reads them through a PowerProbe, so supplies have to be added before read() is
 * called. The battery saver flag takes another path: it comes from a callback in the probe, not
 * from the tree. Facts that can't be determined are expected as empty optionals, which the tests
 * keep apart from false.
 */
#include "platform/power.h"

#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

using Attrs = std::map<std::string, std::string>;

// A power_supply tree: one folder per supply, one file per attribute.
struct SupplyTree {
    testing_support::TempDir dir;
    // Each map entry becomes a file holding the value and a newline, the form sysfs uses. The
    // stream is a temporary, so it is flushed and closed before the next attribute is written and
    // before any read.
    void add(const std::string& name, const Attrs& attrs) {
        auto folder = dir.path() / name;
        std::filesystem::create_directories(folder);
        for (const auto& [key, value] : attrs) std::ofstream(folder / key) << value << "\n";
    }
    PowerStatus read(bool saver = false) const {
        return read_power_status(PowerProbe{.supply_root = dir.path(), .battery_saver = [saver] { return saver; }});
    }
};

const Attrs kMainsOnline{{"type", "Mains"}, {"online", "1"}};
const Attrs kMainsOffline{{"type", "Mains"}, {"online", "0"}};
// The energy and power values give the time left: 30000000 / 15000000 is 2 hours, so 120 minutes.
// Changing either one changes the minutes expected further down.
const Attrs kDischarging{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"},
                         {"energy_now", "30000000"}, {"power_now", "15000000"}};
const Attrs kCharging{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}};

struct Case {
    const char* name;
    std::vector<std::pair<std::string, Attrs>> supplies;
    // Empty means that no supply in the tree says anything about how the computer itself is
    // powered.
    std::optional<bool> on_battery;
};

TEST(PowerStatus, OnBatteryOnlyWhenABatteryDischargesWithNoSupplyOnline) {
    const Attrs usb_online{{"type", "USB"}, {"online", "1"}};
    // The scope "Device" marks a battery that powers a peripheral. It is discharging, yet it must
    // not make the computer count as running on battery.
    const Attrs mouse_battery{{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}};
    // One online supply outweighs a battery that reports discharging, whether it is of type Mains
    // or USB. With none online, a discharging battery gives true, even if no mains entry exists at
    // all.
    const Case cases[] = {
        {"mains online, battery charging", {{"AC", kMainsOnline}, {"BAT0", kCharging}}, false},
        {"mains online, battery says discharging", {{"AC", kMainsOnline}, {"BAT0", kDischarging}}, false},
        {"mains offline, battery discharging", {{"AC", kMainsOffline}, {"BAT0", kDischarging}}, true},
        {"battery discharging, no mains entry", {{"BAT0", kDischarging}}, true},
        {"USB-C supply online", {{"ucsi", usb_online}, {"BAT0", kDischarging}}, false},
        {"desktop with mains only", {{"AC", kMainsOnline}}, false},
        {"only a mouse battery", {{"hidpp_battery_0", mouse_battery}}, std::nullopt},
        {"mains online and a mouse battery", {{"AC", kMainsOnline}, {"hid", mouse_battery}}, false},
        {"no supply entries", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case keeps the supplies of one case from deciding the next.
        SupplyTree tree;
        for (const auto& [name, attrs] : c.supplies) tree.add(name, attrs);
        // The optionals are compared whole, so an unknown result does not pass where false is
        // wanted.
        EXPECT_EQ(tree.read().on_battery, c.on_battery) << c.name;
    }
}

TEST(PowerStatus, MissingTreeIsNeverOnBattery) {
    PowerStatus status =
        read_power_status(PowerProbe{.supply_root = "/nonexistent/power_supply", .battery_saver = [] { return false; }});
    EXPECT_FALSE(status.on_battery.has_value());
    EXPECT_FALSE(status.battery_saver);
}

TEST(PowerStatus, ReportsBatteryLevelChargingAndTimeLeft) {
    SupplyTree tree;
    tree.add("AC", kMainsOffline);
    tree.add("BAT0", kDischarging);
    PowerStatus status = tree.read();
    EXPECT_EQ(status.battery_percent, 57);
    EXPECT_FALSE(status.charging);
    EXPECT_EQ(status.minutes_left, 120);  // 30 Wh at 15 W

    SupplyTree charging;
    charging.add("AC", kMainsOnline);
    charging.add("BAT0", kCharging);
    status = charging.read();
    EXPECT_EQ(status.battery_percent, 80);
    EXPECT_TRUE(status.charging);
    // kCharging carries neither energy_now nor power_now, so there is nothing to work out a time
    // from.
    EXPECT_FALSE(status.minutes_left.has_value());
}

TEST(PowerStatus, GarbageAttributesCountAsUnknown) {
    SupplyTree tree;
    tree.add("AC", {{"type", "Mains"}, {"online", "yes"}});
    // Each bad value reaches a different result: "lots" is no number and leaves the percentage
    // empty, and the zero power_now leaves the minutes empty. The status is still readable, so
    // on_battery can be decided.
    tree.add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "lots"}, {"power_now", "0"},
                      {"energy_now", "5"}});
    PowerStatus status = tree.read();
    EXPECT_EQ(status.on_battery, true);  // an unreadable "online" is not online
    EXPECT_FALSE(status.battery_percent.has_value());
    EXPECT_FALSE(status.minutes_left.has_value());  // no division by a zero rate
}

TEST(PowerStatus, BatterySaverComesFromTheProfileQuery) {
    SupplyTree tree;
    // The tree is the same for both reads, so a change in the flag can come only from the
    // callback.
    tree.add("AC", kMainsOnline);
    EXPECT_TRUE(tree.read(/*saver=*/true).battery_saver);
    EXPECT_FALSE(tree.read(/*saver=*/false).battery_saver);
}

}  // namespace
}  // namespace platform

/*
 * Fills samples by hand, turns them into JSON and compares the text with exact strings, so a
 * renamed key, a changed order or a missing null fails here. Whole samples go through
 * write_sample. Single blocks are picked out of the sample_to_json tree and written with
 * json::write_compact. The float test calls float_value directly, without a sample around it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sysmon/sample.h"

namespace sysmon {
namespace {

TEST(SampleJson, NoSampleIsNull) { EXPECT_EQ(write_sample(std::nullopt), "null"); }

TEST(SampleJson, ALinuxSampleWritesEveryKeyInOrderWithNullsForWhatItDoesNotMeasure) {
    SysmonSample s;
    s.at_ms = 1700000000123;
    s.overview.chip = "Ryzen";
    s.overview.os_name = "Debian GNU/Linux";
    s.overview.os_version = "12 (6.1.0)";
    s.overview.memory_bytes = 1234;
    s.overview.uptime_secs = 42;
    // A plain widening to double would print extra digits. The expected text has the float's own
    // short form, 12.345678.
    s.cpu.usage = 12.345678f;
    // JSON has no NaN, so the second core keeps its entry and its kind but its usage is written as
    // null.
    s.cpu.cores = {{50.0f, CoreKind::Unknown}, {NAN, CoreKind::Unknown}};
    s.cpu.load = {0.5, 1.0, 0.0};
    // A zero swap total is a measured value and is written as 0, while the unset optional fields
    // of the same block, such as app and wired, are written as null.
    s.memory = {.total = 1000, .used = 400, .swap_total = 0, .swap_used = 0};
    s.temps.cpu = TemperatureSummary{41.0f, 42.0f, 3};
    // The label holds a quote, a backslash and a tab to exercise escaping. It is written twice, as
    // the hottest reading and in the sensor list.
    s.temps.hottest = SensorReading{"a\"b\\c\td", 0.1f};
    s.temps.sensors = {*s.temps.hottest};
    s.disks.volumes = {{"Local Disk (/)", "/", 100, 40, true}};
    s.network.rx_total = 7;
    s.network.tx_total = 8;
    s.power.source = PowerSource::Ac;
    const std::string expected =
        R"j({"atMs":1700000000123,)j"
        R"j("overview":{"chip":"Ryzen","model":null,"osName":"Debian GNU/Linux","osVersion":"12 (6.1.0)",)j"
        R"j("performanceCores":null,"efficiencyCores":null,"memoryBytes":1234,"uptimeSecs":42},)j"
        R"j("cpu":{"usage":12.345678,"cores":[{"usage":50.0,"kind":"unknown"},{"usage":null,"kind":"unknown"}],)j"
        R"j("load":{"one":0.5,"five":1.0,"fifteen":0.0},"user":null,"system":null},)j"
        R"j("memory":{"total":1000,"used":400,"swapTotal":0,"swapUsed":0,"app":null,"wired":null,)j"
        R"j("compressed":null,"cached":null,"pressure":null},)j"
        R"j("temps":{"chip":null,"cpu":{"avg":41.0,"max":42.0,"count":3},"gpu":null,"board":null,"ssd":null,)j"
        R"j("battery":null,"hottest":{"label":"a\"b\\c\td","celsius":0.1},)j"
        R"j("sensors":[{"label":"a\"b\\c\td","celsius":0.1}],"thermal":null},)j"
        R"j("gpus":[],)j"
        R"j("disks":{"volumes":[{"name":"Local Disk (/)","mount":"/","total":100,"available":40,"startup":true}],)j"
        R"j("readRate":null,"writeRate":null,"readsPerSec":null,"writesPerSec":null,"readTotal":null,"writeTotal":null},)j"
        R"j("network":{"rxRate":null,"txRate":null,"rxTotal":7,"txTotal":8,"packetsIn":null,"packetsOut":null,)j"
        R"j("interface":null,"ipv4":null},)j"
        R"j("power":{"source":"ac","battery":null,"lowPowerMode":false,"adapterWatts":null},)j"
        R"j("processes":null})j";
    EXPECT_EQ(write_sample(s), expected);
    EXPECT_EQ(write_sample(SysmonSample(s)), expected);  // a copy writes the same
}

TEST(SampleJson, BatteryAndProcessBlocks) {
    SysmonSample s;
    s.power.source = PowerSource::Battery;
    s.power.low_power_mode = true;
    s.power.battery = BatteryStatus{.percent = 57, .state = BatteryState::NotCharging, .minutes_left = 3};
    // An engaged but empty table is written as an object with an empty list. Leaving the optional
    // unset gives null, as the Linux sample above expects.
    s.processes = ProcessTable{};
    // The total is independent of the list: 300 is reported although the list is empty.
    s.processes->total = 300;
    json::Value v = sample_to_json(s);
    EXPECT_EQ(json::write_compact(v["power"]),
              R"j({"source":"battery","battery":{"percent":57,"state":"notCharging","minutesLeft":3,"cycles":null,)j"
              R"j("health":null,"condition":null,"celsius":null,"watts":null,"voltage":null,"chargeMah":null,)j"
              R"j("fullMah":null,"designMah":null},"lowPowerMode":true,"adapterWatts":null})j");
    EXPECT_EQ(json::write_compact(v["processes"]), R"j({"list":[],"total":300,"gpu":false,"network":false})j");

    // Setting disk_write but not disk_read shows that the two are written independently, as 12 and
    // null.
    s.processes->list.push_back({.pid = 9, .name = "vim", .cpu = 1.5f, .memory = 4096, .disk_write = 12});
    EXPECT_EQ(json::write_compact(sample_to_json(s)["processes"]["list"]),
              R"j([{"pid":9,"name":"vim","cpu":1.5,"memory":4096,"diskRead":null,"diskWrite":12,"gpu":null,)j"
              R"j("netIn":null,"netOut":null}])j");
}

TEST(SampleJson, FloatsKeepTheirOwnShortestForm) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {50.0f, "50.0"}, {0.1f, "0.1"}, {1e-7f, "1e-7"}, {33.3f, "33.3"}, {INFINITY, "null"}, {-INFINITY, "null"},
    };
    for (const Case& c : cases) {
        std::string text = json::write_compact(float_value(c.value));
        // Both exponent spellings denote the same number, so the test accepts one or two exponent
        // digits.
        if (std::string(c.text) == "1e-7") {
            EXPECT_TRUE(text == "1e-7" || text == "1e-07") << text;
        } else {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
}

}  // namespace
}  // namespace sysmon

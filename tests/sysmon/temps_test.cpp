/*
 * Checks how raw sensor readings become a temperature summary. Each label is sorted into a group
 * by its words, implausible values are discarded, and the rest are ordered and condensed into
 * group figures and one headline number. Most tests pass readings in directly, and the last one
 * reads them from a fake hwmon tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"

namespace sysmon {
namespace {

TEST(Temps, LabelsAreGroupedByTheirWords) {
    struct Case {
        const char* label;
        SensorGroup group;
    };
    // Case is ignored, but words must match: "Computer" is not a CPU and "CPU-Thermal" is not
    // split at its hyphen. Where a label names two groups, battery wins over GPU and GPU wins over
    // CPU.
    const Case cases[] = {
        {"PMU tcal", SensorGroup::Dropped},
        {"PMU tdie1", SensorGroup::Chip},
        {"SOC MTR Temp Sensor0", SensorGroup::Chip},
        {"CPU Package", SensorGroup::Cpu},
        {"CPU-Thermal", SensorGroup::Other},
        {"cpu_thermal zone0", SensorGroup::Cpu},
        {"Battery", SensorGroup::Battery},
        {"Smart Gas Gauge Sensor", SensorGroup::Battery},
        {"drivetemp sda", SensorGroup::Ssd},
        {"nvme Composite", SensorGroup::Ssd},
        {"amdgpu edge", SensorGroup::Gpu},
        {"acpitz temp1", SensorGroup::Board},
        {"iwlwifi_1 temp1", SensorGroup::Board},
        {"K10TEMP Tctl", SensorGroup::Cpu},
        {"GPU Battery", SensorGroup::Battery},
        {"CPU GPU", SensorGroup::Gpu},
        {"NVMe SSD", SensorGroup::Ssd},
        {"coretemp\u00a0Core 0", SensorGroup::Cpu},  // split at a no-break space too
        {"\u00c9CPU", SensorGroup::Other},           // non-ASCII letters compare as they are
        {"Computer", SensorGroup::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_label(c.label), c.group) << c.label;
}

TEST(Temps, OnlyPlausibleReadingsAreKept) {
    // Both limits are inclusive: 5 and 130 stay, 4.9 and 130.1 go. "PMU tcal" has a plausible 40
    // degrees and is dropped for its label alone.
    std::vector<SensorReading> in = {{"a", 5.0f}, {"b", 130.0f}, {"c", 4.9f}, {"d", 130.1f}, {"e", NAN},
                                     {"f", INFINITY}, {"PMU tcal", 40.0f}};
    ThermalReading r = summarise_temperatures(in);
    ASSERT_EQ(r.sensors.size(), 2u);
    EXPECT_EQ(r.sensors[0].label, "b");
    EXPECT_EQ(r.sensors[1].label, "a");
}

TEST(Temps, SummariesHottestAndOrder) {
    std::vector<SensorReading> in = {
        {"coretemp Core 0", 40.0f}, {"coretemp Core 1", 41.0f}, {"coretemp Package", 42.0f},
        {"nvme Composite", 38.0f},  {"nvme Sensor 2", 44.0f},   {"mystery", 70.0f},
        {"a", 30.0f},               {"B", 30.0f},               {"cpu 2", 29.0f}, {"cpu", 29.0f},
    };
    ThermalReading r = summarise_temperatures(in);
    ASSERT_TRUE(r.cpu);
    EXPECT_FLOAT_EQ(r.cpu->avg, 36.2f);  // (42+41+40+29+29)/5
    EXPECT_FLOAT_EQ(r.cpu->max, 42.0f);
    EXPECT_EQ(r.cpu->count, 5u);
    // The drive figure is the higher of the two nvme readings, 38 and 44, not their average.
    EXPECT_EQ(r.ssd, 44.0f);
    EXPECT_FALSE(r.chip);
    EXPECT_FALSE(r.battery);
    ASSERT_TRUE(r.hottest);
    EXPECT_EQ(r.hottest->label, "mystery");  // an ungrouped reading may be the hottest
    std::vector<std::string> labels;
    for (const auto& s : r.sensors) labels.push_back(s.label);
    // Hottest first, with equal temperatures ordered by label. The comparison is case-sensitive,
    // so "B" comes before "a", and "cpu" precedes "cpu 2" although the input has them the other
    // way round.
    EXPECT_EQ(labels, (std::vector<std::string>{"mystery", "nvme Sensor 2", "coretemp Package", "coretemp Core 1",
                                                "coretemp Core 0", "nvme Composite", "B", "a", "cpu", "cpu 2"}));
    // The CPU average is preferred to the hottest reading, which is 70 here.
    EXPECT_EQ(headline_temperature(r), r.cpu->avg);
}

TEST(Temps, HeadlinePrecedence) {
    EXPECT_EQ(headline_temperature(summarise_temperatures({{"cpu", 40}, {"cpu 1", 41}, {"cpu 2", 42}})), 41.0f);
    // A chip reading takes precedence over the CPU average.
    EXPECT_EQ(headline_temperature(summarise_temperatures({{"cpu", 40}, {"soc", 60}})), 60.0f);
    // With neither a chip nor a CPU group, the ungrouped reading still supplies the headline.
    EXPECT_EQ(headline_temperature(summarise_temperatures({{"Computer", 33}})), 33.0f);
    ThermalReading none = summarise_temperatures({});
    EXPECT_EQ(headline_temperature(none), std::nullopt);
    EXPECT_FALSE(none.hottest);
    EXPECT_TRUE(none.sensors.empty());
}

TEST(Temps, ReadingRefreshesEverySensor) {
    testing::Tree t;
    t.write("sys/class/hwmon/hwmon0/name", "k10temp\n");
    t.write("sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    t.write("sys/class/hwmon/hwmon0/temp1_label", "Tctl\n");
    SystemReader r(t.roots());
    // The sensors are listed once and used for both reads, so the second value has to come from
    // reading the file again. The input is in thousandths of a degree: 61500 becomes 61.5.
    auto sensors = r.list_sensors();
    EXPECT_EQ(read_temperatures(sensors).cpu->max, 50.0f);
    t.write("sys/class/hwmon/hwmon0/temp1_input", "61500\n");
    EXPECT_EQ(read_temperatures(sensors).cpu->max, 61.5f);
}

}  // namespace
}  // namespace sysmon

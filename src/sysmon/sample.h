// One snapshot of the computer as the System tab and the tray line read it,
// and its compact JSON form. The record is wider than what Linux measures:
// keys that only other systems fill stay null, false or empty, but are
// always written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace sysmon {

struct SampleOverview {
    std::optional<std::string> chip;
    std::optional<std::string> model;
    std::optional<std::string> os_name;
    std::optional<std::string> os_version;
    std::optional<std::uint32_t> performance_cores;
    std::optional<std::uint32_t> efficiency_cores;
    std::uint64_t memory_bytes = 0;
    std::uint64_t uptime_secs = 0;
};

enum class CoreKind { Performance, Efficiency, Unknown };

struct CoreUsage {
    float usage = 0.0f;
    CoreKind kind = CoreKind::Unknown;
};

struct LoadAverage {
    double one = 0.0;
    double five = 0.0;
    double fifteen = 0.0;
};

struct CpuActivity {
    std::optional<float> usage;
    std::vector<CoreUsage> cores;
    LoadAverage load;
    std::optional<float> user;
    std::optional<float> system;
};

enum class MemoryPressure { Normal, Warning, Critical };

struct MemoryUsage {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t swap_total = 0;
    std::uint64_t swap_used = 0;
    std::optional<std::uint64_t> app;
    std::optional<std::uint64_t> wired;
    std::optional<std::uint64_t> compressed;
    std::optional<std::uint64_t> cached;
    std::optional<MemoryPressure> pressure;
};

struct TemperatureSummary {
    float avg = 0.0f;
    float max = 0.0f;
    std::uint32_t count = 0;
    bool operator==(const TemperatureSummary&) const = default;
};

struct SensorReading {
    std::string label;
    float celsius = 0.0f;
    bool operator==(const SensorReading&) const = default;
};

enum class ThermalLevel { Nominal, Fair, Serious, Critical };

struct ThermalReading {
    std::optional<TemperatureSummary> chip;
    std::optional<TemperatureSummary> cpu;
    std::optional<TemperatureSummary> gpu;
    std::optional<TemperatureSummary> board;
    std::optional<float> ssd;
    std::optional<float> battery;
    std::optional<SensorReading> hottest;
    std::vector<SensorReading> sensors;
    std::optional<ThermalLevel> thermal;
};

struct GpuActivity {
    std::optional<std::string> model;
    std::optional<std::uint32_t> cores;
    std::optional<float> usage;
    std::optional<float> renderer;
    std::optional<float> tiler;
    std::optional<std::uint64_t> memory_in_use;
};

struct VolumeInfo {
    std::string name;
    std::string mount;
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    bool startup = false;
    bool operator==(const VolumeInfo&) const = default;
};

struct DiskActivity {
    std::vector<VolumeInfo> volumes;
    std::optional<std::uint64_t> read_rate;
    std::optional<std::uint64_t> write_rate;
    std::optional<float> reads_per_sec;
    std::optional<float> writes_per_sec;
    std::optional<std::uint64_t> read_total;
    std::optional<std::uint64_t> write_total;
};

struct NetworkActivity {
    std::optional<std::uint64_t> rx_rate;
    std::optional<std::uint64_t> tx_rate;
    std::uint64_t rx_total = 0;
    std::uint64_t tx_total = 0;
    std::optional<float> packets_in;
    std::optional<float> packets_out;
    std::optional<std::string> interface_name;
    std::optional<std::string> ipv4;
};

enum class PowerSource { Ac, Battery, Ups };
enum class BatteryState { Charging, Charged, Discharging, NotCharging };

struct BatteryStatus {
    std::uint8_t percent = 0;
    BatteryState state = BatteryState::Discharging;
    std::optional<std::uint32_t> minutes_left;
    std::optional<std::uint32_t> cycles;
    std::optional<float> health;
    std::optional<std::string> condition;
    std::optional<float> celsius;
    std::optional<float> watts;
    std::optional<float> voltage;
    std::optional<std::uint32_t> charge_mah;
    std::optional<std::uint32_t> full_mah;
    std::optional<std::uint32_t> design_mah;
};

struct PowerStatus {
    std::optional<PowerSource> source;
    std::optional<BatteryStatus> battery;
    bool low_power_mode = false;
    std::optional<std::uint32_t> adapter_watts;
};

struct ProcessRow {
    std::uint32_t pid = 0;
    std::string name;
    std::optional<float> cpu;
    std::optional<std::uint64_t> memory;
    std::optional<std::uint64_t> disk_read;
    std::optional<std::uint64_t> disk_write;
    std::optional<float> gpu;
    std::optional<std::uint64_t> net_in;
    std::optional<std::uint64_t> net_out;
};

struct ProcessTable {
    std::vector<ProcessRow> list;
    std::uint32_t total = 0;
    bool gpu = false;
    bool network = false;
};

struct SysmonSample {
    std::uint64_t at_ms = 0;
    SampleOverview overview;
    CpuActivity cpu;
    MemoryUsage memory;
    ThermalReading temps;
    std::vector<GpuActivity> gpus;
    DiskActivity disks;
    NetworkActivity network;
    PowerStatus power;
    std::optional<ProcessTable> processes;
};

// The JSON tree of a sample, keys in their fixed order; 32-bit floats carry
// their own shortest decimal form, non-finite floats are null.
json::Value sample_to_json(const SysmonSample& sample);

// The compact text: "null" without a sample.
std::string write_sample(const std::optional<SysmonSample>& sample);

// A 32-bit float as JSON: null when not finite, otherwise the double whose
// shortest form is the float's own shortest form (0.1f stays 0.1).
json::Value float_value(float f);

}  // namespace sysmon

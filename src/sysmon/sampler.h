// The system sampler: the long-lived measuring state behind the System tab
// and the tray line, and the one operation that turns it into a sample.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sysmon/reader.h"
#include "sysmon/sample.h"

namespace sysmon {

using Duration = std::chrono::steady_clock::duration;

// The clocks and the pause a sampler uses; tests replace them.
struct SamplerClock {
    std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(Duration)> sleep;  // empty: really sleep
    // Milliseconds since 1970 on the wall clock, negative before 1970.
    std::function<std::int64_t()> wall_ms;  // empty: the system clock

    void pause(Duration d) const;
    std::uint64_t wall_ms_since_1970() const;
};

// Time from `earlier` to `now`; an earlier instant that lies after now
// counts as no time at all.
Duration elapsed_between(Instant earlier, Instant now);
double elapsed_seconds(Instant earlier, Instant now);
// Rates are given only for windows of 0.2 to 30.0 seconds.
bool rate_window(double seconds);
// count / seconds rounded half away from zero, saturated to 64 bits.
std::uint64_t per_second(std::uint64_t count, double seconds);

struct VolumeCache {
    std::vector<VolumeInfo> volumes;
    Instant built;
};

class SysmonSampler {
public:
    SystemReader reader;
    SamplerClock clock;
    std::vector<Sensor> sensors;
    SampleOverview overview;
    std::optional<VolumeCache> volume_cache;
    Instant cpu_baseline{};
    Instant process_baseline{};
    Instant network_baseline{};
    struct Last {
        SysmonSample sample;
        Instant at;
    };
    std::optional<Last> last_sample;

    SysmonSampler(SystemReader r, SamplerClock c) : reader(std::move(r)), clock(std::move(c)) {}
};

// A new sampler over the reader; takes at least 250 ms (its first measuring
// window).
std::unique_ptr<SysmonSampler> create_sampler(ReaderRoots roots = ReaderRoots::system(), SamplerClock clock = {});

// One sample; a sample under 500 ms old is handed out again.
SysmonSample sample_system(SysmonSampler& sampler, bool processes);

// Renews baselines 30 s old or older; true when it renewed any.
bool refresh_sampler_counters(SysmonSampler& sampler, Instant now, bool processes);

// Refreshes processor usage when the last refresh is 250 ms old or older.
void refresh_cpu_if_due(SysmonSampler& sampler, Instant now);

// The power block from the platform's power status.
PowerStatus power_from_platform(const platform::PowerStatus& status);
PowerStatus read_power_status(const SystemReader& reader);

// --- volumes and network ----------------------------------------------------

VolumeInfo disk_display_name(const DiskEntry& disk);
std::vector<VolumeInfo> collect_volumes(SysmonSampler& sampler, Instant now);
bool excluded_interface(std::string_view name);
struct ChosenInterface {
    std::string name;
    std::string ipv4;
};
std::optional<ChosenInterface> choose_interface(const std::vector<const InterfaceEntry*>& counted);
NetworkActivity sample_network(SysmonSampler& sampler, Instant now);

// --- processes --------------------------------------------------------------

std::vector<ProcessRow> collect_process_rows(SysmonSampler& sampler, Instant now);
ProcessTable rank_processes(std::vector<ProcessRow> rows, std::uint32_t total);

// --- temperatures -----------------------------------------------------------

enum class SensorGroup { Chip, Cpu, Gpu, Board, Ssd, Battery, Other, Dropped };
SensorGroup classify_label(std::string_view label);
ThermalReading read_temperatures(std::vector<Sensor>& sensors);
// Over readings already refreshed (label, celsius), in list order.
ThermalReading summarise_temperatures(const std::vector<SensorReading>& readings);
std::optional<float> headline_temperature(const ThermalReading& reading);

}  // namespace sysmon

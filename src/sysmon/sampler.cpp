/*
 * Takes snapshots of the system and spaces the counter readings so that shares and rates cover a
 * useful stretch of time. create_sampler makes the first readings and must come first;
 * sample_system then reuses a recent sample or renews old baselines, pauses if needed, and fills a
 * new one. The baselines and the last sample live in the SysmonSampler and are changed without a
 * lock, so calls on one sampler must not overlap.
 */
#include "sysmon/sampler.h"

#include <cmath>
#include <limits>
#include <thread>

namespace sysmon {
namespace {

using namespace std::chrono_literals;

constexpr Duration kReuse = 500ms;
// Sits just above the 0.2 s lower limit of rate_window, so a pause of this length gives a usable
// rate; kRenew equals its upper limit.
constexpr Duration kWindow = 250ms;
constexpr Duration kRenew = 30s;

// An age equal to the limit is no longer young, so a pause of exactly kWindow is enough to make a
// baseline due.
bool younger_than(Instant earlier, Instant now, Duration limit) {
    return earlier > now || now - earlier < limit;
}

float finite_or_zero(float f) { return std::isfinite(f) ? f : 0.0f; }

}  // namespace

void SamplerClock::pause(Duration d) const {
    if (sleep) {
        sleep(d);
    } else {
        std::this_thread::sleep_for(d);
    }
}

std::uint64_t SamplerClock::wall_ms_since_1970() const {
    std::int64_t ms = wall_ms ? wall_ms()
                              : std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    // A negative count would wrap in the cast: -1 would become 18446744073709551615.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Duration elapsed_between(Instant earlier, Instant now) { return earlier > now ? Duration::zero() : now - earlier; }

double elapsed_seconds(Instant earlier, Instant now) {
    return std::chrono::duration<double>(elapsed_between(earlier, now)).count();
}

bool rate_window(double seconds) { return seconds >= 0.2 && seconds <= 30.0; }

std::uint64_t per_second(std::uint64_t count, double seconds) {
    double rate = std::round(static_cast<double>(count) / seconds);
    if (!(rate > 0)) return 0;  // negative and NaN
    // This is 2^64, the first value that does not fit; casting it or anything larger would be
    // undefined. A positive count over zero seconds is infinite and ends here too.
    if (rate >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

std::unique_ptr<SysmonSampler> create_sampler(ReaderRoots roots, SamplerClock clock) {
    auto s = std::make_unique<SysmonSampler>(SystemReader(std::move(roots)), std::move(clock));
    SystemReader& r = s->reader;
    r.refresh_cpu();
    r.refresh_memory();
    r.refresh_processes(s->clock.now());

    s->overview.chip = r.brand();
    s->overview.os_name = r.os_name();
    s->overview.os_version = r.os_version();
    s->overview.memory_bytes = r.memory_total();

    s->sensors = r.list_sensors();
    r.refresh_network();

    // The baselines are dated before the pause, so they are already kWindow old on return and the
    // first sample can measure without waiting again.
    const Instant t = s->clock.now();
    s->clock.pause(kWindow);
    s->cpu_baseline = s->process_baseline = s->network_baseline = t;
    return s;
}

// Restarts counters whose baseline has reached kRenew, and returns true when the caller must wait
// before measuring. After 45 idle seconds, usage then covers the 250 ms pause instead of the whole
// 45 s. Process counters are left to age while nobody asks for them.
bool refresh_sampler_counters(SysmonSampler& s, Instant now, bool processes) {
    bool renewed = false;
    if (!younger_than(s.cpu_baseline, now, kRenew)) {
        s.reader.refresh_cpu();
        s.cpu_baseline = now;
        renewed = true;
    }
    if (processes && !younger_than(s.process_baseline, now, kRenew)) {
        s.reader.refresh_processes(now);
        s.process_baseline = now;
        renewed = true;
    }
    if (!younger_than(s.network_baseline, now, kRenew)) {
        s.reader.refresh_network();
        s.network_baseline = now;
        renewed = true;
    }
    return renewed;
}

void refresh_cpu_if_due(SysmonSampler& s, Instant now) {
    if (younger_than(s.cpu_baseline, now, kWindow)) return;
    s.reader.refresh_cpu();
    s.cpu_baseline = now;
}

SysmonSample sample_system(SysmonSampler& s, bool processes) {
    Instant now = s.clock.now();
    // A recent sample without processes cannot answer a request that wants them.
    if (s.last_sample && younger_than(s.last_sample->at, now, kReuse) &&
        (!processes || s.last_sample->sample.processes))
        return s.last_sample->sample;

    const bool renewed = refresh_sampler_counters(s, now, processes);
    if (renewed || (processes && younger_than(s.process_baseline, now, kWindow))) {
        s.clock.pause(kWindow);
        // The clock is read again so that the figures and the stored sample are dated after the
        // pause.
        now = s.clock.now();
    }
    refresh_cpu_if_due(s, now);

    SysmonSample out;
    SystemReader& r = s.reader;
    for (float usage : r.core_usages()) out.cpu.cores.push_back({finite_or_zero(usage), CoreKind::Unknown});
    auto load = r.load_average();
    out.cpu.load = {load[0], load[1], load[2]};
    out.cpu.usage = finite_or_zero(r.global_usage());

    std::vector<ProcessRow> rows;
    if (processes) rows = collect_process_rows(s, now);

    out.at_ms = s.clock.wall_ms_since_1970();
    out.overview = s.overview;
    out.overview.uptime_secs = r.uptime_ms() / 1000;

    r.refresh_memory();
    out.memory.total = r.memory_total();
    // Capping available at total keeps the unsigned subtraction from wrapping when available is
    // the larger.
    out.memory.used = r.memory_total() - std::min(r.memory_available(), r.memory_total());
    out.memory.swap_total = r.swap_total();
    out.memory.swap_used = r.swap_used();

    out.temps = read_temperatures(s.sensors);
    out.disks.volumes = collect_volumes(s, now);
    out.network = sample_network(s, now);
    out.power = read_power_status(r);
    if (processes) out.processes = rank_processes(std::move(rows), static_cast<std::uint32_t>(r.processes().size()));

    s.last_sample = SysmonSampler::Last{out, now};
    return out;
}

PowerStatus power_from_platform(const platform::PowerStatus& status) {
    PowerStatus p;
    if (status.on_battery) p.source = *status.on_battery ? PowerSource::Battery : PowerSource::Ac;
    p.low_power_mode = status.battery_saver;
    // The range check comes before the narrowing cast, which would turn 300 into 44; out of range
    // means no battery is reported.
    if (status.battery_percent && *status.battery_percent >= 0 && *status.battery_percent <= 100) {
        BatteryStatus b;
        b.percent = static_cast<std::uint8_t>(*status.battery_percent);
        if (status.charging) {
            b.state = BatteryState::Charging;
        } else if (status.on_battery && !*status.on_battery) {
            b.state = b.percent == 100 ? BatteryState::Charged : BatteryState::NotCharging;
        } else {
            b.state = BatteryState::Discharging;
        }
        if (b.state == BatteryState::Discharging && status.minutes_left && *status.minutes_left >= 1)
            b.minutes_left = static_cast<std::uint32_t>(*status.minutes_left);
        p.battery = b;
    }
    return p;
}

PowerStatus read_power_status(const SystemReader& reader) { return power_from_platform(reader.power()); }

}  // namespace sysmon

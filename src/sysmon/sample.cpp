/*
 * Turns a finished sample into compact JSON text. write_sample calls sample_to_json, which hands
 * each section to its own builder and puts the returned tree under the section's key; the builders
 * pass single values through the small helpers at the top. A missing value is written as null
 * under its key, so a reader of the JSON finds the same keys in each sample. No state is kept
 * between calls: a builder reads its argument and returns a new value.
 */
#include "sysmon/sample.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sysmon {
namespace {

using json::Value;

// Carries an optional over as its value or as null. Floats go through opt_float instead, because
// widening one straight to double would bring in digits the float never had.
template <typename T>
Value opt(const std::optional<T>& v) {
    if (!v) return Value(nullptr);
    return Value(*v);
}

Value opt_float(const std::optional<float>& v) { return v ? float_value(*v) : Value(nullptr); }

// JSON has no NaN or infinity, so those become null. A double needs no detour through text as in
// float_value, since it is not widened.
Value double_value(double d) { return std::isfinite(d) ? Value(d) : Value(nullptr); }

// The last enumerator shares the return after the switch, so a value outside the enumeration still
// yields a string instead of running off the end. With no default label, a compiler can warn when
// a new enumerator is left out. The other name functions below work the same way.
const char* core_kind_name(CoreKind k) {
    switch (k) {
        case CoreKind::Performance: return "performance";
        case CoreKind::Efficiency: return "efficiency";
        case CoreKind::Unknown: break;
    }
    return "unknown";
}

// A value outside the enumeration comes out as the most severe level, as it does in thermal_name.
const char* pressure_name(MemoryPressure p) {
    switch (p) {
        case MemoryPressure::Normal: return "normal";
        case MemoryPressure::Warning: return "warning";
        case MemoryPressure::Critical: break;
    }
    return "critical";
}

const char* thermal_name(ThermalLevel t) {
    switch (t) {
        case ThermalLevel::Nominal: return "nominal";
        case ThermalLevel::Fair: return "fair";
        case ThermalLevel::Serious: return "serious";
        case ThermalLevel::Critical: break;
    }
    return "critical";
}

const char* source_name(PowerSource s) {
    switch (s) {
        case PowerSource::Ac: return "ac";
        case PowerSource::Battery: return "battery";
        case PowerSource::Ups: break;
    }
    return "ups";
}

const char* battery_state_name(BatteryState s) {
    switch (s) {
        case BatteryState::Charging: return "charging";
        case BatteryState::Charged: return "charged";
        case BatteryState::Discharging: return "discharging";
        case BatteryState::NotCharging: break;
    }
    return "notCharging";
}

Value overview_json(const SampleOverview& o) {
    Value v = Value::object();
    v["chip"] = opt(o.chip);
    v["model"] = opt(o.model);
    v["osName"] = opt(o.os_name);
    v["osVersion"] = opt(o.os_version);
    v["performanceCores"] = opt(o.performance_cores);
    v["efficiencyCores"] = opt(o.efficiency_cores);
    v["memoryBytes"] = o.memory_bytes;
    v["uptimeSecs"] = o.uptime_secs;
    return v;
}

Value cpu_json(const CpuActivity& c) {
    Value v = Value::object();
    v["usage"] = opt_float(c.usage);
    Value cores = Value::array();
    // A core gets an entry even when its usage is not finite, so positions in the array keep
    // matching those in c.cores.
    for (const CoreUsage& core : c.cores) {
        Value e = Value::object();
        e["usage"] = float_value(core.usage);
        e["kind"] = core_kind_name(core.kind);
        cores.push_back(std::move(e));
    }
    v["cores"] = std::move(cores);
    Value load = Value::object();
    load["one"] = double_value(c.load.one);
    load["five"] = double_value(c.load.five);
    load["fifteen"] = double_value(c.load.fifteen);
    v["load"] = std::move(load);
    v["user"] = opt_float(c.user);
    v["system"] = opt_float(c.system);
    return v;
}

Value memory_json(const MemoryUsage& m) {
    Value v = Value::object();
    v["total"] = m.total;
    v["used"] = m.used;
    v["swapTotal"] = m.swap_total;
    v["swapUsed"] = m.swap_used;
    v["app"] = opt(m.app);
    v["wired"] = opt(m.wired);
    v["compressed"] = opt(m.compressed);
    v["cached"] = opt(m.cached);
    v["pressure"] = m.pressure ? Value(pressure_name(*m.pressure)) : Value(nullptr);
    return v;
}

Value summary_json(const std::optional<TemperatureSummary>& s) {
    // A missing summary is a single null, not an object with null members. In a present one, avg
    // and max can still be null when they are not finite.
    if (!s) return Value(nullptr);
    Value v = Value::object();
    v["avg"] = float_value(s->avg);
    v["max"] = float_value(s->max);
    v["count"] = s->count;
    return v;
}

Value reading_json(const SensorReading& r) {
    Value v = Value::object();
    v["label"] = r.label;
    v["celsius"] = float_value(r.celsius);
    return v;
}

Value temps_json(const ThermalReading& t) {
    Value v = Value::object();
    v["chip"] = summary_json(t.chip);
    v["cpu"] = summary_json(t.cpu);
    v["gpu"] = summary_json(t.gpu);
    v["board"] = summary_json(t.board);
    v["ssd"] = opt_float(t.ssd);
    v["battery"] = opt_float(t.battery);
    v["hottest"] = t.hottest ? reading_json(*t.hottest) : Value(nullptr);
    Value sensors = Value::array();
    for (const SensorReading& r : t.sensors) sensors.push_back(reading_json(r));
    v["sensors"] = std::move(sensors);
    v["thermal"] = t.thermal ? Value(thermal_name(*t.thermal)) : Value(nullptr);
    return v;
}

Value gpu_json(const GpuActivity& g) {
    Value v = Value::object();
    v["model"] = opt(g.model);
    v["cores"] = opt(g.cores);
    v["usage"] = opt_float(g.usage);
    v["renderer"] = opt_float(g.renderer);
    v["tiler"] = opt_float(g.tiler);
    v["memoryInUse"] = opt(g.memory_in_use);
    return v;
}

Value disks_json(const DiskActivity& d) {
    Value v = Value::object();
    Value volumes = Value::array();
    for (const VolumeInfo& vol : d.volumes) {
        Value e = Value::object();
        e["name"] = vol.name;
        e["mount"] = vol.mount;
        e["total"] = vol.total;
        e["available"] = vol.available;
        e["startup"] = vol.startup;
        volumes.push_back(std::move(e));
    }
    v["volumes"] = std::move(volumes);
    v["readRate"] = opt(d.read_rate);
    v["writeRate"] = opt(d.write_rate);
    v["readsPerSec"] = opt_float(d.reads_per_sec);
    v["writesPerSec"] = opt_float(d.writes_per_sec);
    v["readTotal"] = opt(d.read_total);
    v["writeTotal"] = opt(d.write_total);
    return v;
}

Value network_json(const NetworkActivity& n) {
    Value v = Value::object();
    v["rxRate"] = opt(n.rx_rate);
    v["txRate"] = opt(n.tx_rate);
    // The totals are plain counters, so one that was never filled shows as 0, whereas an unknown
    // rate shows as null and can be told from a real rate of 0.
    v["rxTotal"] = n.rx_total;
    v["txTotal"] = n.tx_total;
    v["packetsIn"] = opt_float(n.packets_in);
    v["packetsOut"] = opt_float(n.packets_out);
    v["interface"] = opt(n.interface_name);
    v["ipv4"] = opt(n.ipv4);
    return v;
}

Value battery_json(const BatteryStatus& b) {
    Value v = Value::object();
    v["percent"] = b.percent;
    v["state"] = battery_state_name(b.state);
    v["minutesLeft"] = opt(b.minutes_left);
    v["cycles"] = opt(b.cycles);
    v["health"] = opt_float(b.health);
    v["condition"] = opt(b.condition);
    v["celsius"] = opt_float(b.celsius);
    v["watts"] = opt_float(b.watts);
    v["voltage"] = opt_float(b.voltage);
    v["chargeMah"] = opt(b.charge_mah);
    v["fullMah"] = opt(b.full_mah);
    v["designMah"] = opt(b.design_mah);
    return v;
}

Value power_json(const PowerStatus& p) {
    Value v = Value::object();
    v["source"] = p.source ? Value(source_name(*p.source)) : Value(nullptr);
    // Null here means that no battery is reported; a battery with some unknown figures is still an
    // object, with null for those figures alone.
    v["battery"] = p.battery ? battery_json(*p.battery) : Value(nullptr);
    v["lowPowerMode"] = p.low_power_mode;
    v["adapterWatts"] = opt(p.adapter_watts);
    return v;
}

Value processes_json(const ProcessTable& t) {
    Value v = Value::object();
    Value list = Value::array();
    for (const ProcessRow& r : t.list) {
        Value e = Value::object();
        e["pid"] = r.pid;
        e["name"] = r.name;
        e["cpu"] = opt_float(r.cpu);
        e["memory"] = opt(r.memory);
        e["diskRead"] = opt(r.disk_read);
        e["diskWrite"] = opt(r.disk_write);
        e["gpu"] = opt_float(r.gpu);
        e["netIn"] = opt(r.net_in);
        e["netOut"] = opt(r.net_out);
        list.push_back(std::move(e));
    }
    v["list"] = std::move(list);
    // Taken from the table, not from the length of the list, so the two may differ: sample_system
    // passes in the number of processes the reader knows.
    v["total"] = t.total;
    v["gpu"] = t.gpu;
    v["network"] = t.network;
    return v;
}

}  // namespace

// Goes through text to keep the float's own digits. Widening 0.1f directly gives
// 0.10000000149011612, while to_chars writes 0.1 and reading that back gives the double nearest to
// 0.1.
json::Value float_value(float f) {
    if (!std::isfinite(f)) return Value(nullptr);
    char buf[64];
    // to_chars writes no terminator and strtod needs one, so the last byte of the buffer is held
    // back for it.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
    if (ec != std::errc()) return Value(static_cast<double>(f));
    *end = '\0';
    return Value(std::strtod(buf, nullptr));
}

json::Value sample_to_json(const SysmonSample& s) {
    Value v = Value::object();
    v["atMs"] = s.at_ms;
    v["overview"] = overview_json(s.overview);
    v["cpu"] = cpu_json(s.cpu);
    v["memory"] = memory_json(s.memory);
    v["temps"] = temps_json(s.temps);
    Value gpus = Value::array();
    for (const GpuActivity& g : s.gpus) gpus.push_back(gpu_json(g));
    v["gpus"] = std::move(gpus);
    v["disks"] = disks_json(s.disks);
    v["network"] = network_json(s.network);
    v["power"] = power_json(s.power);
    // Null says that processes were not asked for; a table that was collected but holds no rows is
    // an object with an empty list.
    v["processes"] = s.processes ? processes_json(*s.processes) : Value(nullptr);
    return v;
}

std::string write_sample(const std::optional<SysmonSample>& sample) {
    // The literal is itself valid JSON, so the result can be parsed the same way with or without a
    // sample.
    if (!sample) return "null";
    return json::write_compact(sample_to_json(*sample));
}

}  // namespace sysmon

/*
 * Turns the sampler's readings into one short line of text for the tray and runs the loop that
 * republishes it when it changes. Each round, pass() takes the wake flags and a copy of the
 * settings, then drops the sampler, idles, or reads figures under the sampler's lock. Its answer
 * goes straight to wait(), which sleeps that long or until woken. The woken flag in the app state
 * is cleared at the start of a pass, so a wake-up landing during the pass still cuts the next wait
 * short.
 */
#include "sysmon/sysmon.h"

#include <cmath>

#include "locale/locale.h"
#include "tray/tray.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kTrayEvery = 5s;
constexpr std::chrono::milliseconds kTrayEveryOnSaver = 15s;
constexpr const char* kMeasuring = "System: measuring\u2026";

// With the default rounding mode 12.5 gives "12" and 13.5 gives "14". Callers test for finite
// values first, because converting NaN or infinity to an integer is undefined.
std::string whole(float value) { return std::to_string(static_cast<long long>(std::nearbyint(value))); }

}  // namespace

std::string tray_line(const TrayFigures& f, bool fahrenheit) {
    std::vector<std::string> pieces;
    if (f.cpu && std::isfinite(*f.cpu)) pieces.push_back("CPU " + whole(*f.cpu) + "%");
    if (f.memory_fraction && std::isfinite(*f.memory_fraction))
        pieces.push_back("Memory " + whole(*f.memory_fraction * 100.0f) + "%");
    if (f.celsius && std::isfinite(*f.celsius)) {
        if (fahrenheit) {
            pieces.push_back(whole(*f.celsius * 9.0f / 5.0f + 32.0f) + " \u00b0F");
        } else {
            pieces.push_back(whole(*f.celsius) + " \u00b0C");
        }
    }
    if (f.battery) pieces.push_back("Battery " + std::to_string(*f.battery) + "%");
    if (pieces.empty()) return kMeasuring;
    std::string line;
    for (const std::string& p : pieces) {
        if (!line.empty()) line += " \u00b7 ";
        line += p;
    }
    return line;
}

TrayFigures read_tray_figures(SysmonSampler& s) {
    const Instant now = s.clock.now();
    std::optional<float> cpu;
    std::uint64_t total = 0, used = 0;
    ThermalReading temps;
    PowerStatus power;
    // A sample stamped later than now also counts as fresh.
    if (s.last_sample && (s.last_sample->at > now || now - s.last_sample->at < 1s)) {
        const SysmonSample& last = s.last_sample->sample;
        cpu = last.cpu.usage;
        total = last.memory.total;
        used = last.memory.used;
        temps = last.temps;
        power = last.power;
    } else {
        refresh_cpu_if_due(s, now);
        s.reader.refresh_memory();
        float usage = s.reader.global_usage();
        cpu = std::isfinite(usage) ? usage : 0.0f;
        total = s.reader.memory_total();
        // The min keeps the unsigned subtraction from wrapping: total 100 with 120 available gives
        // 0 used.
        used = total - std::min(total, s.reader.memory_available());
        temps = read_temperatures(s.sensors);
        power = read_power_status(s.reader);
    }
    TrayFigures f;
    f.cpu = cpu;
    if (total != 0) f.memory_fraction = static_cast<float>(used) / static_cast<float>(total);
    f.celsius = headline_temperature(temps);
    if (power.battery) f.battery = power.battery->percent;
    return f;
}

std::optional<std::chrono::milliseconds> Monitor::pass() {
    bool release = false;
    {
        // Both flags are taken and cleared under one lock, so a release request is acted on once
        // and none is lost between reading and clearing.
        std::lock_guard lock(app_.sysmon_wake.mutex);
        release = app_.sysmon_wake.release;
        app_.sysmon_wake.woken = false;
        app_.sysmon_wake.release = false;
    }
    const settings::SysmonConfig config = app_.settings.with([](settings::Settings& s) { return s.sysmon; });

    // A release request is ignored while the tray line is on, since the line still needs the
    // sampler.
    if (!config.enabled || (release && !config.tray_line)) {
        app_.sampler.lock()->reset();
        last_.reset();
        return std::nullopt;
    }
    if (!config.tray_line) {
        // Forgetting the last line makes the next one go out when the tray line returns, even if
        // its text is the same.
        last_.reset();
        return std::nullopt;
    }

    const auto limit = app_.energy_saver.load() ? kTrayEveryOnSaver : kTrayEvery;
    TrayFigures figures;
    {
        auto slot = app_.sampler.lock();
        // The settings copy may be out of date by now, so the flag is read again under the
        // sampler's lock before a sampler can be created.
        if (!app_.sysmon_enabled.load()) return limit;
        if (!*slot) *slot = hooks_.create_sampler();
        if (!*slot) return limit;
        figures = read_tray_figures(**slot);
    }

    bool fahrenheit = false;
    switch (config.temperature) {
        case settings::TemperatureUnit::Fahrenheit: fahrenheit = true; break;
        case settings::TemperatureUnit::Celsius: fahrenheit = false; break;
        case settings::TemperatureUnit::System:
            fahrenheit = hooks_.fahrenheit_locale && hooks_.fahrenheit_locale();
            break;
    }
    std::string line = tray_line(figures, fahrenheit);
    if (line != last_) {
        if (hooks_.publish) hooks_.publish(line);
        last_ = std::move(line);
    }
    return limit;
}

void Monitor::wait(std::optional<std::chrono::milliseconds> limit) {
    state::SysmonWake& wake = app_.sysmon_wake;
    std::unique_lock lock(wake.mutex);
    if (limit) {
        // No predicate is needed here: a spurious wake-up only starts the next pass early.
        if (!wake.woken) wake.cv.wait_for(lock, *limit);
    } else {
        wake.cv.wait(lock, [&] { return wake.woken; });
    }
}

void run_sysmon_loop(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    MonitorHooks hooks;
    hooks.create_sampler = [] { return std::shared_ptr<SysmonSampler>(create_sampler()); };
    hooks.publish = [&shell](const std::string& line) { tray::set_system_line(shell, line); };
    hooks.fahrenheit_locale = [] { return locale::system_locale().fahrenheit; };
    Monitor monitor(app, std::move(hooks));
    for (;;) monitor.wait(monitor.pass());
}

}  // namespace sysmon

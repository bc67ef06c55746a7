// The system monitor's `sysmon` thread: keeps the tray's line of live
// figures while the monitor and its tray line are on, and drops the sampler
// when nothing needs it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"
#include "sysmon/sampler.h"

namespace sysmon {

// The figures of one tray line; each piece shows only when present.
struct TrayFigures {
    std::optional<float> cpu;              // percent
    std::optional<float> memory_fraction;  // 0..1
    std::optional<float> celsius;          // the headline temperature
    std::optional<std::uint8_t> battery;   // percent
};

// "CPU 12% · Memory 48% · 51 °C · Battery 80%", or "System: measuring…"
// with no figure at all. Figures are rounded half to even.
std::string tray_line(const TrayFigures& figures, bool fahrenheit);

// The figures from the sampler: from its last sample while that is under a
// second old, otherwise read anew. Hold the sampler's lock.
TrayFigures read_tray_figures(SysmonSampler& sampler);

// One monitor, with what it touches outside the state injectable.
struct MonitorHooks {
    std::function<std::shared_ptr<SysmonSampler>()> create_sampler;
    std::function<void(const std::string&)> publish;  // the tray's line
    std::function<bool()> fahrenheit_locale;
};

class Monitor {
public:
    Monitor(state::AppState& app, MonitorHooks hooks) : app_(app), hooks_(std::move(hooks)) {}

    // One pass; answers how long to wait afterwards (none: until woken).
    std::optional<std::chrono::milliseconds> pass();
    // Waits as a pass asked; a wake-up since the pass began ends it at once.
    void wait(std::optional<std::chrono::milliseconds> limit);

    const std::optional<std::string>& last_published() const { return last_; }

private:
    state::AppState& app_;
    MonitorHooks hooks_;
    std::optional<std::string> last_;
};

// The thread's body; runs until the process ends.
[[noreturn]] void run_sysmon_loop(shell::Shell& shell);

}  // namespace sysmon

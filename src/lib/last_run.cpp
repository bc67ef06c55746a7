#include "lib/last_run.h"

#include "lib/log_target.h"
#include "base/log.h"
#include "crash/signal_marker.h"
#include "state/notices.h"

namespace app {

std::filesystem::path signal_marker_file(const std::filesystem::path& local_data) {
    return local_data / "last-run-signal";
}

std::string last_run_notice(int signal) {
    return std::string("Purrlocke closed unexpectedly the last time it ran (") + crash::fatal_signal_name(signal) + ").";
}

std::optional<int> check_last_run(const std::filesystem::path& local_data) {
    const std::filesystem::path marker = signal_marker_file(local_data);
    const std::optional<int> signal = crash::take_signal_marker(marker);
    if (signal) {
        LOG_ERROR(kLog, "the last run died of signal {} ({})", *signal, crash::fatal_signal_name(*signal));
        state::set_crash_notice(last_run_notice(*signal));
    }
    std::error_code ec;
    std::filesystem::create_directories(local_data, ec);
    crash::arm_signal_marker(marker);
    return signal;
}

}  // namespace app

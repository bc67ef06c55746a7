#include "lib/last_run.h"

#include "lib/log_target.h"
#include "base/log.h"
#include "state/notices.h"

namespace app {

std::filesystem::path run_marker_file(const std::filesystem::path& local_data) {
    // The name it had when it held only a signal: earlier and later builds
    // read each other's markers (an earlier one reads a run under way as
    // nothing to tell).
    return local_data / "last-run-signal";
}

std::string last_run_notice(const crash::UncleanEnd& end) {
    if (end.signal == 0) return "Purrlocke closed unexpectedly the last time it ran.";
    return std::string("Purrlocke closed unexpectedly the last time it ran (") + crash::fatal_signal_name(end.signal) +
           ").";
}

std::optional<crash::UncleanEnd> check_last_run(const std::filesystem::path& local_data) {
    const std::filesystem::path marker = run_marker_file(local_data);
    const std::optional<crash::UncleanEnd> end = crash::take_run_marker(marker);
    if (end && end->signal != 0) {
        LOG_ERROR(kLog, "the last run died of signal {} ({})", end->signal, crash::fatal_signal_name(end->signal));
    } else if (end) {
        LOG_ERROR(kLog, "the last run ended without going through its exit sequence");
    }
    if (end) state::set_crash_notice(last_run_notice(*end));
    std::error_code ec;
    std::filesystem::create_directories(local_data, ec);
    crash::arm_run_marker(marker);
    return end;
}

void note_orderly_end() noexcept { crash::clear_run_marker(); }

}  // namespace app

#include "lib/last_run.h"

#include <csignal>
#include <string_view>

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

namespace {

// What happened, in words, for each way a run can die; the signal's name
// goes to the log.
std::string_view what_happened(int signal) {
    switch (signal) {
        case 0:
            return "Last time, Purrlocke ended without closing as it should: something outside it may have stopped it, "
                   "or it lost its connection to the screen.";
        case SIGSEGV:
            return "Last time, Purrlocke stopped because of an error in the program: it tried to use memory that "
                   "wasn't its own.";
        case SIGBUS:
            return "Last time, Purrlocke stopped because it couldn't reach part of its memory, as happens when a file "
                   "it was reading changes or goes away.";
        case SIGILL:
            return "Last time, Purrlocke stopped because of an error in the program: it met an instruction this "
                   "computer can't run.";
        case SIGFPE:
            return "Last time, Purrlocke stopped because of an error in the program: a sum that can't be done, such "
                   "as dividing by zero.";
        case SIGABRT:
            return "Last time, Purrlocke stopped itself because it found an error in the program.";
        case SIGTRAP:
            return "Last time, Purrlocke stopped at a check in the program that failed.";
        default:
            return "Last time, Purrlocke stopped because of an error in the program.";
    }
}

}  // namespace

std::string last_run_notice(const crash::UncleanEnd& end) {
    // Every data file is replaced whole by a rename, so a run that dies
    // mid-write leaves the file it had before.
    return std::string(what_happened(end.signal)) + " Nothing it had saved was lost.";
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

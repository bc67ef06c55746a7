// How the last run ended: one that died of a signal is named once at the
// next start (a log line and a notice in the manager), whatever the crash
// report consent; this run is then watched the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The marker a run that dies of a signal leaves in the local data folder.
std::filesystem::path signal_marker_file(const std::filesystem::path& local_data);

// The notice for a run that died of `signal`.
std::string last_run_notice(int signal);

// Logs and notices the marker the last run left (and removes it), then arms
// the marker for this run. Returns the signal the last run died of.
std::optional<int> check_last_run(const std::filesystem::path& local_data);

}  // namespace app

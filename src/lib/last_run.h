// How the last run ended: one that died of a signal, or ended any other way
// that did not go through its exit sequence (a library's exit or _exit, a
// kill), is named once at the next start (a log line and a notice in the
// manager), whatever the crash report consent; this run is then watched the
// same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "crash/signal_marker.h"

namespace app {

// The marker a run keeps in the local data folder until it has ended well.
std::filesystem::path run_marker_file(const std::filesystem::path& local_data);

// The notice for a run that ended so.
std::string last_run_notice(const crash::UncleanEnd& end);

// Logs and notices the marker the last run left (and removes it), then arms
// the marker for this run. Returns how the last run ended, when not well.
std::optional<crash::UncleanEnd> check_last_run(const std::filesystem::path& local_data);

// This run has gone through its exit sequence: the next start finds that it
// ended well. Safe inside a signal handler.
void note_orderly_end() noexcept;

}  // namespace app

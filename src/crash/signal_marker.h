// How a run is going, kept for the next start whatever the crash report
// consent, in a one-line marker file: written at the start to say the run is
// under way, written over by a handler for the fatal signals with the signal
// (which it then hands on), and removed by the exit sequence. The next start
// reads what the last run left and removes it.
#pragma once

#include <filesystem>
#include <optional>

namespace crash {

// Points the marker at `file`, writes there that the run is under way and
// installs handlers for the fatal signals that write the signal, then pass
// it on to whatever handled it before (the crash reporter's handler, a
// sanitizer's, or the default action). Call once, early, on the main thread.
void arm_run_marker(const std::filesystem::path& file);

// Writes the marker for `signal` (the first call of the process wins) once
// armed. Safe inside a signal handler.
void note_fatal_signal(int signal) noexcept;

// The run has gone through its exit sequence: its marker is removed. A
// fatal signal after this still leaves its own. Safe inside a signal handler.
void clear_run_marker() noexcept;

// How a run ended that did not go through its exit sequence.
struct UncleanEnd {
    // The fatal signal it died of; 0 when it ended some other way (a
    // library's exit or _exit, a kill no handler sees, the power going).
    int signal = 0;
};

// How the run that left the marker ended, read and then removed; nullopt
// when there is no marker (the run ended well) or it says nothing readable.
std::optional<UncleanEnd> take_run_marker(const std::filesystem::path& file);

// "SIGSEGV", ...; "signal" for one outside the fatal set.
const char* fatal_signal_name(int signal);

}  // namespace crash

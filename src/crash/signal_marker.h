// The signal a run died of, kept for the next start whatever the crash
// report consent: a handler for the fatal signals writes a one-line marker
// file and hands the signal on; the next start reads the marker and removes
// it.
#pragma once

#include <filesystem>
#include <optional>

namespace crash {

// Points the marker at `file` and installs handlers for the fatal signals
// that write it, then pass the signal on to whatever handled it before (the
// crash reporter's handler, a sanitizer's, or the default action). Call once,
// early, on the main thread.
void arm_signal_marker(const std::filesystem::path& file);

// Writes the marker for `signal` (the first call of the process wins) once
// armed. Safe inside a signal handler.
void note_fatal_signal(int signal) noexcept;

// The signal the marker names, read and then removed; nullopt when there is
// no marker or it names no signal.
std::optional<int> take_signal_marker(const std::filesystem::path& file);

// "SIGSEGV", ...; "signal" for one outside the fatal set.
const char* fatal_signal_name(int signal);

}  // namespace crash

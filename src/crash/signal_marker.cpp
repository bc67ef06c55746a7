/*
 * Leaves a one-line file that tells the next start how this run ended. arm_run_marker writes the
 * first text and installs the handlers, note_fatal_signal writes the signal over it, and
 * clear_run_marker unlinks it. take_run_marker must read the last run's file before arm_run_marker
 * is given the same path, since arming truncates it. Handlers and normal code share the path
 * buffer, the atomics and the saved actions, which are static so that a handler needs no
 * allocation.
 */
#include "crash/signal_marker.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace crash {

namespace {

constexpr int kMarkedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// The marker of a run under way; a fatal signal writes "signal <number>".
constexpr char kUnderWay[] = "running\n";

// Filled before the handlers are installed; read by them.
char marker_path[PATH_MAX];
std::atomic<bool> armed{false};
// Set by the first signal noted and not reset, so a later one, such as an abort raised inside an
// earlier handler, does not hide the first cause.
std::atomic<bool> marked{false};
struct sigaction earlier[NSIG];
std::once_flag install_once;

void on_marked_signal(int signal, siginfo_t* info, void* context) {
    // Comes first because the earlier handler may end the process and not return here.
    note_fatal_signal(signal);
    // Hand the signal on to what handled it before.
    const struct sigaction& before = earlier[signal];
    ::sigaction(signal, &before, nullptr);
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction != nullptr) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
        before.sa_handler(signal);
    }
    // A fault from an instruction comes again once this returns, now to the
    // handler restored above; a sent signal (or a trap, which does not
    // repeat) is raised again: it stays pending until this returns.
    const bool fault = info != nullptr && info->si_code > 0 && signal != SIGTRAP;
    if (!fault) ::raise(signal);
}

void install_handlers() {
    struct sigaction action {};
    action.sa_sigaction = on_marked_signal;
    // SA_ONSTACK uses the thread's alternate stack if it has one, which a stack overflow needs.
    // SA_NODEFER is left out, so the signal stays blocked while its handler runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kMarkedSignals) ::sigaction(signal, &action, &earlier[signal]);
}

}  // namespace

void arm_run_marker(const std::filesystem::path& file) {
    const std::string text = file.string();
    // A path that would not fit with its terminating zero is turned away before anything is
    // changed.
    if (text.empty() || text.size() >= sizeof marker_path) return;
    // A signal that arrives during the copy finds this false and does not open a half-written
    // path.
    armed = false;
    std::memcpy(marker_path, text.c_str(), text.size() + 1);
    const int fd = ::open(marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, kUnderWay, sizeof kUnderWay - 1);
        ::close(fd);
    }
    armed = true;
    std::call_once(install_once, install_handlers);
}

void note_fatal_signal(int signal) noexcept {
    // `armed` is tested first, so a signal noted before arming does not use up the single mark.
    if (!armed.load() || marked.exchange(true)) return;
    const int fd = ::open(marker_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char line[32] = "signal ";
    std::size_t at = std::strlen(line);
    char digits[12];
    int n = 0;
    unsigned value = signal > 0 ? unsigned(signal) : 0u;
    // Formatted by hand because snprintf is not async-signal-safe. Digits come out lowest first,
    // 15 as '5' then '1', and are copied backwards; the do loop still writes "0" for zero.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 11);
    while (n > 0) line[at++] = digits[--n];
    line[at++] = '\n';
    (void)!::write(fd, line, at);
    ::close(fd);
}

void clear_run_marker() noexcept {
    if (armed.load()) ::unlink(marker_path);
}

std::optional<UncleanEnd> take_run_marker(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string word;
    int signal = 0;
    const bool read = static_cast<bool>(in >> word);
    const bool under_way = read && word == "running";
    // A missing number or one outside 1 to NSIG - 1 makes the marker unreadable: it is still
    // removed below, but nullopt is returned.
    const bool signalled = read && word == "signal" && (in >> signal) && signal > 0 && signal < NSIG;
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (under_way) return UncleanEnd{};
    if (signalled) return UncleanEnd{signal};
    return std::nullopt;
}

const char* fatal_signal_name(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

}  // namespace crash

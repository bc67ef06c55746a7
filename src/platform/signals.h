// Turns SIGTERM, SIGINT and SIGHUP into a call on an ordinary thread, so the
// program can leave through its normal exit path (saving what it must)
// instead of dying in a signal handler.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// "SIGTERM" for SIGTERM; "signal 64" for a number without a name.
std::string signal_name(int signal);

class SignalWatcher {
public:
    // Installs handlers for `signals`; `on_signal` then runs on the watcher's
    // own thread, once per signal received. One watcher per process.
    SignalWatcher(std::vector<int> signals, std::function<void(int signal)> on_signal);
    // Restores the default handlers and stops the thread.
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // SIGTERM, SIGINT and SIGHUP: the ones that ask the program to end.
    static std::vector<int> exit_signals();

private:
    std::vector<int> signals_;
    std::function<void(int)> on_signal_;
    std::thread thread_;
};

}  // namespace platform

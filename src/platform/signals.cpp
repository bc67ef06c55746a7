/*
 * Carries signals from the handler to an ordinary thread through a pipe. The handler writes the
 * signal's number as one byte; the watcher's thread blocks in read() and passes it to `on_signal`.
 * Byte 0, which is no signal's number, ends the thread. The pipe's ends are globals because a
 * handler is given no object.
 */
#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The write end of the self-pipe; the handler may only do async-signal-safe work.
std::atomic<int> pipe_write{-1};
int pipe_read = -1;

extern "C" void on_signal_received(int signal) {
    // The handler may interrupt code that has yet to read errno, and write() can change it.
    int saved = errno;
    int fd = pipe_write.load();
    unsigned char byte = static_cast<unsigned char>(signal);
    if (fd >= 0) [[maybe_unused]] auto n = ::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

std::string signal_name(int signal) {
    if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
    return "signal " + std::to_string(signal);
}

std::vector<int> SignalWatcher::exit_signals() { return {SIGTERM, SIGINT, SIGHUP}; }

SignalWatcher::SignalWatcher(std::vector<int> signals, std::function<void(int)> on_signal)
    : signals_(std::move(signals)), on_signal_(std::move(on_signal)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // The reader blocks; only the handler's end must never block.
    ::fcntl(fds[0], F_SETFL, 0);
    pipe_read = fds[0];
    pipe_write = fds[1];
    struct sigaction action {};
    action.sa_handler = on_signal_received;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : signals_) ::sigaction(s, &action, nullptr);
    thread_ = std::thread([this, fd = fds[0]] {
        for (;;) {
            unsigned char byte;
            ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 0) return;  // 0: asked to stop
            on_signal_(byte);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The handlers go before the pipe is taken down, so that later signals do not reach it.
    for (int s : signals_) ::sigaction(s, &action, nullptr);
    // Taking the descriptor out first keeps the handler from writing to a number that is closed
    // below.
    int fd = pipe_write.exchange(-1);
    if (fd >= 0) {
        unsigned char stop = 0;
        [[maybe_unused]] auto n = ::write(fd, &stop, 1);
    }
    if (thread_.joinable()) thread_.join();
    if (fd >= 0) ::close(fd);
    if (pipe_read >= 0) ::close(pipe_read);
    pipe_read = -1;
}

}  // namespace platform

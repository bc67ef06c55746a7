// The real services of a desktop session, started by a test for itself: a
// private D-Bus session bus, stand-ins for the desktop's services on it
// (fake_desktop.py), and a PulseAudio server with a null output and a null
// input on a private socket. Each sets the environment variable its clients
// look for, so the code under test finds them as it would on a desktop.
// Needs TESTS_SUPPORT_DIR (this folder) defined by the test's build.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pulse_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace testing_support {

// A child process with its standard input and output (and error) on
// pipes; killed and reaped with the object.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2], in[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ::close(in[0]);
        out_ = fds[0];
        in_ = in[1];
    }
    ~Child() {
        stop();
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
    }

    // Sends one line to the child's standard input.
    bool say(const std::string& text) {
        const std::string line = text + "\n";
        return in_ >= 0 && ::write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of output, waiting up to `limit`; none at the end or on
    // time-out.
    std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Waits for a line equal to `text`; false when it never comes.
    bool wait_for_line(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (auto l = line(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()))) {
            if (*l == text) return true;
        }
        return false;
    }

    void stop(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
};

inline std::string support_dir() { return TESTS_SUPPORT_DIR; }

// A session bus of the test's own that starts no service by itself (see
// session-bus.conf); DBUS_SESSION_BUS_ADDRESS names it for the rest of the
// process (GLib connects once per process: make it first).
class PrivateBus {
public:
    PrivateBus()
        : daemon_({"dbus-daemon", "--config-file=" + support_dir() + "/session-bus.conf", "--nofork", "--nopidfile",
                   "--print-address=1"}) {
        while (auto l = daemon_.line()) {
            if (l->rfind("unix:", 0) == 0) {
                address_ = *l;
                break;
            }
        }
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
};

// One role of fake_desktop.py on the session bus, serving once "ready".
class FakeDesktopService {
public:
    explicit FakeDesktopService(std::vector<std::string> args) : child_(with_script(std::move(args))) {
        ready_ = child_.wait_for_line("ready");
    }
    bool ready() const { return ready_; }
    void stop() { child_.stop(); }
    // One line to the service's standard input (a role's commands).
    bool say(const std::string& text) { return child_.say(text); }

private:
    static std::vector<std::string> with_script(std::vector<std::string> args) {
        args.insert(args.begin(), support_dir() + "/fake_desktop.py");
        return args;
    }
    Child child_;
    bool ready_ = false;
};

// The notification server of fake_desktop.py, with the calls it recorded.
class NotificationServer {
public:
    NotificationServer() : service_({"notifications", (dir_ / "notify.jsonl").string()}) {}
    bool ready() const { return service_.ready(); }
    // One JSON text per Notify call, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "notify.jsonl");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

private:
    TempDir dir_;
    FakeDesktopService service_;
};

using PulseServer = BasicPulseServer<Child>;

}  // namespace testing_support

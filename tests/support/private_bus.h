// A D-Bus session bus of the test's own (tests/support/test-bus.conf: no
// service starts by itself) and the desktop portal stand-in on it
// (tests/support/fake_portal.py). Needs dbus-daemon and python3-gi.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"

#ifndef TEST_SUPPORT_DIR
#error "TEST_SUPPORT_DIR names tests/support"
#endif

namespace testing_support {

// A child process, ended (SIGTERM, then waited for) with its owner.
class Child {
public:
    // Owns no process, so stop() does nothing; a member can start this way and be given its child
    // later by move assignment.
    Child() = default;
    explicit Child(const std::vector<std::string>& argv, int stdout_fd = -1) {
        // Made before the fork: the child of a threaded process only execs.
        std::vector<char*> args;
        // execvp wants pointers to non-const characters. They point into the strings of `argv`,
        // which outlive the fork.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        // Only the child enters this branch. If the program can't be started, the child exits with
        // 127 and the parent still holds its pid; if the fork itself fails, `pid_` is -1 and there
        // is nothing to stop.
        if (pid_ == 0) {
            if (stdout_fd >= 0) ::dup2(stdout_fd, STDOUT_FILENO);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    // The source gives up the pid, or its destructor would end the child that now belongs here.
    Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Child& operator=(Child&& other) noexcept {
        // The child held so far is ended and reaped before its pid is overwritten.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
        return *this;
    }
    ~Child() { stop(); }
    void stop() {
        // Also keeps kill() from getting 0 or -1, which would signal a whole process group or
        // every process it may reach.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Once reaped, the pid may be given to another process, so a second stop() must not use
        // it.
        pid_ = -1;
    }
    // Tells whether a child is held, not whether it is alive: one that exited by itself counts
    // until stop().
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

inline std::string read_text(const std::filesystem::path& path) {
    // A file that can't be opened gives an empty text, so the portal's record can be polled before
    // it exists.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bus; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class PrivateBus {
public:
    PrivateBus() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        daemon_ = Child({"dbus-daemon", "--nofork", "--print-address=1",
                         "--config-file=" + std::string(TEST_SUPPORT_DIR) + "/test-bus.conf"},
                        fds[1]);
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        char line[512] = {};
        // Blocks until the daemon prints its address, which also serves as the wait for its start.
        // The parent's write end is closed by now, so a daemon that dies first gives end of file
        // instead of a hang.
        if (out && std::fgets(line, sizeof line, out)) address_ = line;
        if (out) std::fclose(out);
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
        // Stays empty when the variable was not set, so that the destructor removes it rather than
        // leaving an empty one.
        if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = before;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        daemon_.stop();
        if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
    std::optional<std::string> previous_;
};

// The portal stand-in; its calls land as JSON lines in `record`.
class FakePortal {
public:
    // The record's path is the script's first argument and the flags follow it. The script
    // inherits the environment, so the PrivateBus must be made first.
    FakePortal(const std::filesystem::path& record, std::vector<std::string> flags = {}) : record_(record) {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(TEST_SUPPORT_DIR) + "/fake_portal.py", record.string()};
        argv.insert(argv.end(), flags.begin(), flags.end());
        child_ = Child(argv);
    }
    // Waits until it owns its name.
    bool ready() { return eventually([&] { return lines_with("\"ready\"") > 0; }); }
    std::size_t lines_with(const std::string& text) const {
        std::istringstream in(read_text(record_));
        std::size_t n = 0;
        // Counts lines, not occurrences: a line holding the text twice adds one.
        for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines_of(const std::string& event) const {
        std::istringstream in(read_text(record_));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"event\": \"" + event + "\"") != std::string::npos) out.push_back(line);
        return out;
    }
    // Presses a bound shortcut (through the stand-in's control interface).
    bool activate(const std::string& id) const {
        const std::string command = "dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop "
                                    "/org/freedesktop/portal/desktop org.purrlocke.FakePortal.Activate string:" +
                                    id + " >/dev/null 2>&1";
        // With --print-reply dbus-send waits for the answer, so true means that the call was
        // answered without an error.
        return std::system(command.c_str()) == 0;
    }
    void stop() { child_.stop(); }

private:
    std::filesystem::path record_;
    Child child_;
};

}  // namespace testing_support

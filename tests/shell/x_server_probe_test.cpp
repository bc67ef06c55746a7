/*
 * Checks how a local X display's name becomes a socket path, and how a probe of that socket tells
 * a server that answers from one that has gone or stays silent. Sockets in a temporary folder play
 * the server, so no real display is needed. The probe runs on the test's thread while a second
 * thread answers or closes the socket; that thread is joined before the Listener is destroyed, as
 * both use its descriptor.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "shell/x_server_probe.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using shell::detail::probe_x_socket;
using shell::detail::x_socket_path;
using shell::detail::XServerState;

// Only an empty host or "unix" means this machine; another host gives no path. The screen after
// the dot is checked to be a number and then left out, so ":12.0" gives X12 and ":1.x" nothing.
TEST(XServerProbe, DisplayNamesOnThisMachineNameTheirSocket) {
    const struct {
        const char* name;
        std::optional<std::string> path;
    } cases[] = {
        {":0", "/tmp/.X11-unix/X0"},
        {":12.0", "/tmp/.X11-unix/X12"},
        {"unix:3", "/tmp/.X11-unix/X3"},
        {"unix:3.1", "/tmp/.X11-unix/X3"},
        // Over the network, or no display at all.
        {"localhost:10.0", std::nullopt},
        {"192.168.1.2:0", std::nullopt},
        {"host::0", std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
        {":x", std::nullopt},
        {":1.x", std::nullopt},
        {":-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(x_socket_path(c.name), c.path);
    }
}

// A socket bound to `path`, which makes its file; -1 when that failed.
int bound_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; with the address zeroed before, the path
    // stays zero-terminated. A longer path would be cut short, so the tests keep theirs brief.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A stand-in for a server's listening socket, at a path of the test's.
class Listener {
public:
    explicit Listener(const std::string& path) : path_(path), fd_(bound_socket(path)) {
        if (fd_ < 0 || ::listen(fd_, 4) != 0) std::abort();
    }
    ~Listener() { end(); }
    int fd() const { return fd_; }
    // As a server that ends: the socket closes and its file goes.
    void end() {
        // Runs again from the destructor after a test has called it; the -1 set below keeps a
        // descriptor from being closed twice.
        if (fd_ < 0) return;
        ::close(fd_);
        ::unlink(path_.c_str());
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_;
};

TEST(XServerProbe, NothingListeningIsADisplayThatEnded) {
    testing_support::TempDir dir;
    EXPECT_EQ(probe_x_socket((dir / "X7").string(), 5s), XServerState::Gone);
    // The file of a server that died without removing it.
    const std::string left = (dir / "X8").string();
    // Bound but never listening, and closed without removing the file: the path exists, yet a
    // connection is refused. That must count as gone just like a missing file.
    const int fd = bound_socket(left);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(probe_x_socket(left, 5s), XServerState::Gone);
}

TEST(XServerProbe, AServerThatAnswersTheSetUpIsStillThere) {
    testing_support::TempDir dir;
    const std::string path = (dir / "X7").string();
    Listener server(path);
    std::thread answer([&] {
        const int client = ::accept(server.fd(), nullptr, nullptr);
        if (client < 0) return;
        char set_up[12];
        std::size_t got = 0;
        // A stream may hand over the 12 bytes in pieces, so reading goes on until all are there or
        // the other side stops.
        while (got < sizeof set_up) {
            const ssize_t n = ::read(client, set_up + got, sizeof set_up - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // The fixed part of an X11 set-up request begins with 'l' for low byte first, and its
        // third byte is then the low byte of protocol version 11. For anything else the connection
        // closes without an answer.
        if (got == sizeof set_up && set_up[0] == 'l' && set_up[2] == 11) {
            const char refused = 0;  // "failed": an answer all the same
            (void)::write(client, &refused, 1);
        }
        ::close(client);
    });
    EXPECT_EQ(probe_x_socket(path, 20s), XServerState::Answering);
    answer.join();
}

TEST(XServerProbe, AServerOnItsWayOutIsTriedAgainUntilItHasGone) {
    testing_support::TempDir dir;
    const std::string path = (dir / "X7").string();
    Listener server(path);
    // It takes connections into its backlog and never answers them, then ends.
    std::thread ending([&] {
        // The delay gives the probe time to connect first, so it meets a silent server before the
        // socket goes.
        std::this_thread::sleep_for(200ms);
        server.end();
    });
    EXPECT_EQ(probe_x_socket(path, 20s), XServerState::Gone);
    ending.join();
}

TEST(XServerProbe, AServerThatNeverAnswersIsUnknownOnceTheLimitHasPassed) {
    testing_support::TempDir dir;
    const std::string path = (dir / "X7").string();
    Listener server(path);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_x_socket(path, 300ms), XServerState::Unknown);
    // Only the lower bound is checked: giving up early would be wrong, while a busy machine may
    // take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
}

}  // namespace

#include "shell/x_server_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace shell::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Where the X servers of this machine listen, by display number.
constexpr std::string_view kSocketFolder = "/tmp/.X11-unix/X";

// The start of a connection set-up: little-endian byte order, protocol
// 11.0, no authorisation. Whatever the server thinks of it (success,
// refusal, a demand for authorisation), it answers at once.
constexpr unsigned char kSetUp[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// How long to wait before trying a server that took the connection and
// then dropped it (it is on its way out) once more.
constexpr std::chrono::milliseconds kAgain{20};

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Try { Refused, Answered, Silent };

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

Try try_once(const std::string& path, bool abstract, Clock::time_point until) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + offset >= sizeof address.sun_path) return Try::Refused;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                               (abstract ? 0 : 1));
    Socket socket;
    if (socket.fd() < 0) return Try::Silent;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // A full backlog: something listens there but takes no one now.
        if (errno == EAGAIN || errno == EINPROGRESS || errno == EINTR) return Try::Silent;
        return Try::Refused;  // ECONNREFUSED, ENOENT: nothing listens
    }
    if (::send(socket.fd(), kSetUp, sizeof kSetUp, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kSetUp))
        return Try::Silent;
    while (true) {
        const auto now = Clock::now();
        if (now >= until) return Try::Silent;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        pollfd entry{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // checked against the limit above
        unsigned char first = 0;
        // A byte is an answer; the end of the stream is a server that
        // dropped the connection before taking it.
        return ::recv(socket.fd(), &first, 1, 0) == 1 ? Try::Answered : Try::Silent;
    }
}

}  // namespace

std::optional<std::string> x_socket_path(std::string_view display_name) {
    const auto colon = display_name.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = display_name.substr(0, colon);
    if (!host.empty() && host != "unix") return std::nullopt;
    std::string_view number = display_name.substr(colon + 1);
    if (const auto dot = number.find('.'); dot != std::string_view::npos) {
        if (!all_digits(number.substr(dot + 1))) return std::nullopt;
        number = number.substr(0, dot);
    }
    if (!all_digits(number) || number.size() > 6) return std::nullopt;
    return std::string(kSocketFolder) + std::string(number);
}

XServerState probe_x_socket(const std::string& path, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (true) {
        Try result = try_once(path, true, until);
        if (result == Try::Refused) result = try_once(path, false, until);
        if (result == Try::Answered) return XServerState::Answering;
        if (result == Try::Refused) return XServerState::Gone;
        if (Clock::now() + kAgain >= until) return XServerState::Unknown;
        std::this_thread::sleep_for(kAgain);
    }
}

XServerState probe_x_server(std::string_view display_name, std::chrono::milliseconds limit) {
    const auto path = x_socket_path(display_name);
    if (!path) return XServerState::Unknown;
    return probe_x_socket(*path, limit);
}

}  // namespace shell::detail

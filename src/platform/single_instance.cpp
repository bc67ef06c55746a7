/*
 * Keeps one running instance per runtime folder and passes later launches to it. claim() tries for
 * an exclusive lock: the winner gets an InstanceServer that holds the lock and a listening socket,
 * while a loser connects to that socket, sends its encoded launch and waits for a one-byte answer.
 * serve() starts a thread that takes connections one after another and calls `on_launch` there.
 * Both sides compare the other's user id with their own before any data is exchanged.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/errno_text.h"
#include "base/log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "PURRLOCKE-LAUNCH-1";
constexpr char kAck = 'K';
constexpr auto kIoTimeout = std::chrono::seconds(2);

// Writes the lowest byte first whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Takes four bytes off the front of `in`; with fewer left it returns false and leaves `in` as it
// was.
bool get_u32(std::string_view& in, std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

// Limits how long a single recv() or send() may block, so that a silent peer does not hold up the
// other side for good.
bool set_timeouts(int fd) {
    timeval tv{};
    tv.tv_sec = kIoTimeout.count();
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends.
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error here; otherwise SIGPIPE would end the
        // program by default.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// Reads until the peer shuts down its side, at most `limit` bytes.
std::optional<std::string> read_to_end(int fd, std::size_t limit) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // A timeout ends up here too, so a peer that never shuts down its side yields nothing
        // rather than a partial message.
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        if (out.size() + std::size_t(n) > limit) return std::nullopt;
        out.append(buf, std::size_t(n));
    }
}

sockaddr_un socket_address(const fs::path& path, bool& fits) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    // Strictly less, to leave room for the terminator: with Linux's 108 bytes a path of 107 fits
    // and one of 108 does not.
    fits = s.size() < sizeof addr.sun_path;
    if (fits) std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return addr;
}

// Hands `self` to the running instance; false when nobody answered yet.
base::Result<bool> hand_over(const fs::path& socket_path, const Launch& self) {
    bool fits = false;
    sockaddr_un addr = socket_address(socket_path, fits);
    if (!fits) return base::fail("The runtime folder path is too long for a socket.");
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::fail("Could not open a socket: " + base::errno_text(errno) + ".");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) return false;  // still starting, or just gone
        return base::fail("Could not reach the running Purrlocke: " + base::errno_text(errno) + ".");
    }
    if (!same_user(fd)) return base::fail("The running Purrlocke belongs to another user.");
    set_timeouts(fd);
    // Shutting down the sending side marks the end of the message. Without it read_to_end() in the
    // running instance would wait until its timeout.
    if (!write_all(fd, encode_launch(self)) || ::shutdown(fd, SHUT_WR) != 0)
        return base::fail("Could not hand the launch to the running Purrlocke.");
    char ack = 0;
    ssize_t n;
    do n = ::recv(fd, &ack, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n != 1 || ack != kAck) return base::fail("The running Purrlocke did not answer.");
    return true;
}

}  // namespace

// The working folder goes first and counts as an item. For the folder "/a" and the argument "-x"
// the count is 2, and the message has 18 + 4 + (4 + 2) + (4 + 2) = 34 bytes.
std::string encode_launch(const Launch& launch) {
    std::string out(kMagic);
    put_u32(out, std::uint32_t(launch.args.size() + 1));
    put_u32(out, std::uint32_t(launch.cwd.size()));
    out += launch.cwd;
    for (const auto& a : launch.args) {
        put_u32(out, std::uint32_t(a.size()));
        out += a;
    }
    return out;
}

// The reverse of encode_launch(), for bytes from another process: each count and length is checked
// before it is used, and the items must use up the message exactly.
base::Result<Launch> decode_launch(std::string_view in) {
    if (in.size() > kMaxLaunchBytes) return base::fail("The launch is too large.");
    if (!in.starts_with(kMagic)) return base::fail("Not a launch.");
    in.remove_prefix(kMagic.size());
    std::uint32_t count = 0;
    // At least 1, as the working folder is always sent, and one more than the argument limit for
    // the same reason.
    if (!get_u32(in, count) || count == 0 || count > kMaxLaunchArgs + 1) return base::fail("Bad launch count.");
    Launch launch;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        if (!get_u32(in, len) || len > in.size()) return base::fail("The launch is cut short.");
        std::string item(in.substr(0, len));
        in.remove_prefix(len);
        if (i == 0)
            launch.cwd = std::move(item);
        else
            launch.args.push_back(std::move(item));
    }
    if (!in.empty()) return base::fail("The launch has trailing bytes.");
    return launch;
}

// Each round tries the lock first and the handover second, so a launch whose running instance
// quits meanwhile can take over itself. The deadline is looked at only after a failed handover, so
// even zero patience gets one full try.
base::Result<SingleInstance::Outcome> SingleInstance::claim(const fs::path& runtime_dir, const Launch& self,
                                                            std::chrono::milliseconds patience) {
    const fs::path lock_path = runtime_dir / "instance.lock";
    const fs::path socket_path = runtime_dir / "instance.sock";
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd < 0) return base::fail("Could not open " + lock_path.string() + ": " + base::errno_text(errno) + ".");
        // The kernel drops the lock when its holder dies, so a leftover lock file blocks nobody.
        // The socket file does outlast its owner, and bind() would fail on it; only the holder of
        // the lock may remove it.
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            // We are the running instance. A socket left by one that died goes.
            ::unlink(socket_path.c_str());
            bool fits = false;
            sockaddr_un addr = socket_address(socket_path, fits);
            int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (!fits || listen_fd < 0) {
                ::close(lock_fd);
                if (listen_fd >= 0) ::close(listen_fd);
                return base::fail("Could not open the instance socket in " + runtime_dir.string() + ".");
            }
            // Makes bind() create the socket with mode 0777 & ~0177 = 0600. The mask belongs to
            // the whole process, so it is put back at once.
            mode_t old = ::umask(0177);
            int bound = ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            ::umask(old);
            if (bound != 0 || ::listen(listen_fd, 16) != 0) {
                // Taken before the close() calls, which may change errno.
                std::string why = base::errno_text(errno);
                ::close(listen_fd);
                ::close(lock_fd);
                return base::fail("Could not listen on " + socket_path.string() + ": " + why + ".");
            }
            return Outcome(std::unique_ptr<InstanceServer>(new InstanceServer(lock_fd, listen_fd, socket_path)));
        }
        // Saved for the same reason: EWOULDBLOCK means that another instance holds the lock,
        // anything else is a real failure.
        int lock_errno = errno;
        ::close(lock_fd);
        if (lock_errno != EWOULDBLOCK) return base::fail("Could not lock " + lock_path.string() + ".");

        auto handed = hand_over(socket_path, self);
        if (!handed.ok()) return base::unexpected(std::move(handed).error());
        if (*handed) return Outcome(HandedOver{});
        if (std::chrono::steady_clock::now() >= deadline) return base::fail("The running Purrlocke did not answer.");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

InstanceServer::InstanceServer(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {
    // A failed pipe is tolerated: loop() then polls with a timeout instead of waiting to be woken.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

InstanceServer::~InstanceServer() {
    stop();
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
}

// Does nothing when already serving or stopped. Launches that come before this call wait in the
// socket's queue.
void InstanceServer::serve(std::function<void(Launch)> on_launch) {
    if (thread_.joinable() || stopped_) return;
    on_launch_ = std::move(on_launch);
    thread_ = std::thread([this] { loop(); });
}

void InstanceServer::stop() {
    // The exchange lets only the first call through, so the destructor can follow an explicit
    // stop() without closing the descriptors twice.
    if (stopped_.exchange(true)) return;
    if (wake_[1] >= 0) {
        char c = 0;
        [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }
    // The thread uses the listening socket, so it has to end before that is closed. The lock goes
    // last: once it is free, a new instance may create its own socket at the same path, which a
    // later unlink would remove.
    if (thread_.joinable()) thread_.join();
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
    ::close(lock_fd_);  // releases the lock
}

void InstanceServer::loop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // With the wake pipe poll() waits without limit; without it, it returns every 200 ms so
        // that `stopped_` is seen.
        int n = ::poll(fds, wake_[0] >= 0 ? 2 : 1, wake_[0] >= 0 ? -1 : 200);
        if (stopped_) return;
        if (n < 0 && errno != EINTR) return;
        if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        answer(fd);
        ::close(fd);
    }
}

void InstanceServer::answer(int fd) {
    if (!same_user(fd)) {
        LOG_WARN("purrlocke_lib", "refused a launch from another user");
        return;
    }
    set_timeouts(fd);
    auto bytes = read_to_end(fd, kMaxLaunchBytes);
    if (!bytes) {
        LOG_WARN("purrlocke_lib", "a second launch sent nothing usable");
        return;
    }
    auto launch = decode_launch(*bytes);
    if (!launch.ok()) {
        LOG_WARN("purrlocke_lib", "a second launch sent a bad message: {}", launch.error().message);
        return;
    }
    // Sent once the launch is decoded but before the callback, so the second process need not wait
    // for the callback to finish.
    write_all(fd, std::string_view(&kAck, 1));
    if (on_launch_) on_launch_(std::move(*launch));
}

}  // namespace platform

// One running Purrlocke per user. The first launch holds a lock file in the
// private runtime folder and listens on a Unix socket beside it; a later
// launch finds the lock taken, hands its arguments and working folder to the
// first over the socket and ends. Both ends check that the other is the
// same user.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/result.h"

namespace platform {

struct Launch {
    std::vector<std::string> args;  // argv[1..], as given
    std::string cwd;                // the launch's working folder
    bool operator==(const Launch&) const = default;
};

// The running instance's end: owns the lock and the listening socket until
// destroyed.
class InstanceServer {
public:
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Starts answering later launches on a thread of its own; `on_launch`
    // runs on that thread, once per launch, in arrival order.
    void serve(std::function<void(Launch)> on_launch);
    // Stops listening and releases the lock (also done on destruction).
    void stop();

private:
    friend class SingleInstance;
    InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path);
    void loop();
    void answer(int fd);

    int lock_fd_;
    int listen_fd_;
    int wake_[2] = {-1, -1};
    std::filesystem::path socket_path_;
    std::function<void(Launch)> on_launch_;
    std::thread thread_;
    std::atomic<bool> stopped_{false};
};

// The launch was handed to the running instance: this process should end with 0.
struct HandedOver {};

class SingleInstance {
public:
    using Outcome = std::variant<std::unique_ptr<InstanceServer>, HandedOver>;

    // Becomes the running instance, or hands `self` to the one that runs.
    // `runtime_dir` must be the private runtime folder.
    static base::Result<Outcome> claim(const std::filesystem::path& runtime_dir, const Launch& self,
                                       std::chrono::milliseconds patience = std::chrono::seconds(5));
};

// The wire form of a launch, also used by tests: a magic word, then
// counted, length-prefixed byte strings (working folder first). Decoding
// refuses anything malformed or beyond the size bounds.
std::string encode_launch(const Launch& launch);
base::Result<Launch> decode_launch(std::string_view bytes);

inline constexpr std::size_t kMaxLaunchBytes = 1 << 20;
inline constexpr std::size_t kMaxLaunchArgs = 4096;

}  // namespace platform

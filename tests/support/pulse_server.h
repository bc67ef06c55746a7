// A PulseAudio server with the sink "speakers" (a null output) and the
// source "mic" (a null input) on a socket of its own; PULSE_SERVER names it
// while it runs. The support headers each give it their own child-process
// type (one that starts a program from its arguments and ends it with
// itself). Needs pulseaudio and pactl (pulseaudio-utils).
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace testing_support {

template <typename ChildProcess>
class BasicPulseServer {
public:
    BasicPulseServer()
        : socket_(private_folders(dir_)),
          daemon_({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
                   "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                   "--load=module-null-sink sink_name=speakers", "--load=module-null-source source_name=mic"}) {
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        for (int i = 0; i < 200 && !ready_; ++i) {
            ready_ = std::system("pactl info >/dev/null 2>&1") == 0;
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    bool ready() const { return ready_; }
    const std::string& socket() const { return socket_; }

private:
    // The server's runtime and state folders, apart from any other server
    // of the same user; answers the socket's path.
    static std::string private_folders(const TempDir& dir) {
        ::setenv("PULSE_RUNTIME_PATH", dir.path().c_str(), 1);
        ::setenv("PULSE_STATE_PATH", dir.path().c_str(), 1);
        return (dir / "native").string();
    }

    TempDir dir_;
    std::string socket_;
    ChildProcess daemon_;
    bool ready_ = false;
};

}  // namespace testing_support

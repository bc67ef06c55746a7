// Whether another program records from a microphone right now. The sound
// server (PulseAudio, or PipeWire through its PulseAudio layer) knows every
// recording stream: one of another process that is not paused (corked) and
// reads a real input (not the monitor of an output) counts. Without a sound
// server, a running ALSA capture device counts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

class MicrophoneWatch {
public:
    // `asound_root`: where the ALSA check reads the capture devices' states.
    explicit MicrophoneWatch(std::filesystem::path asound_root = "/proc/asound");
    ~MicrophoneWatch();
    MicrophoneWatch(const MicrophoneWatch&) = delete;
    MicrophoneWatch& operator=(const MicrophoneWatch&) = delete;

    // The sound server's answer, or the ALSA check when no server answers.
    // Keeps one connection to the server; used from one thread.
    bool in_use();

    // The sound server's answer alone; none when no server answers.
    std::optional<bool> server_answer();

private:
    struct Pulse;
    std::unique_ptr<Pulse> pulse_;
    std::filesystem::path asound_root_;
};

}  // namespace platform

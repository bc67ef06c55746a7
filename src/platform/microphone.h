// Whether another program records from a microphone right now. The sound
// server (PulseAudio, or PipeWire through its PulseAudio layer) knows every
// recording stream: one of another process that is not paused (corked) and
// reads a real input (not the monitor of an output) counts. Without a sound
// server, a running ALSA capture device counts. With neither, nothing can
// tell.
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

    // Where the last in_use() looked: the sound server, ALSA's devices, or
    // nowhere (no server answered and ALSA isn't there).
    enum class Sight { SoundServer, Alsa, Nothing };
    Sight sight() const { return sight_; }

    // Whether calls can be seen at all, asked now: a sound server answers,
    // or ALSA is there to read.
    bool can_see();

private:
    bool alsa_present() const;

    struct Pulse;
    std::unique_ptr<Pulse> pulse_;
    std::filesystem::path asound_root_;
    Sight sight_ = Sight::Nothing;
};

// "the sound server", "ALSA's capture devices", "nothing": for the log.
const char* sight_name(MicrophoneWatch::Sight sight);

}  // namespace platform

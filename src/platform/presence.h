// Whether the user is at the computer and whether an application records
// from a microphone: the seconds since the last keyboard or mouse input
// (XScreenSaver extension) and the capture devices in use (the sound
// system's capture streams hold an ALSA capture device open and running).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The seconds since the last input on the X display. Keeps one connection;
// used from one thread.
class IdleClock {
public:
    explicit IdleClock(std::string display = {});
    ~IdleClock();
    IdleClock(const IdleClock&) = delete;
    IdleClock& operator=(const IdleClock&) = delete;

    // None when there is no display or the extension is missing.
    std::optional<std::uint64_t> idle_seconds();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when some capture substream under `asound_root` reports
// "state: RUNNING" (card*/pcm*c/sub*/status). An unreadable tree counts as
// not in use.
bool microphone_in_use(const std::filesystem::path& asound_root = "/proc/asound");

}  // namespace platform

// Whether the user is at the computer and whether an application records
// from a microphone: the seconds since the last keyboard or mouse input
// (the session's idle monitor, else the XScreenSaver extension) and the
// ALSA capture devices in use (the check for desktops without a sound
// server; microphone.h asks the sound server first).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The seconds since the last input: from the session's idle monitor where
// it has one (idle_monitor.h), which also counts input to windows the X
// server never sees, else from the X display. Keeps its connections; used
// from one thread.
class IdleClock {
public:
    enum class Session { Ask, Skip };
    explicit IdleClock(std::string display = {}, Session session = Session::Ask);
    ~IdleClock();
    IdleClock(const IdleClock&) = delete;
    IdleClock& operator=(const IdleClock&) = delete;

    // None when neither the session nor the display can say.
    std::optional<std::uint64_t> idle_seconds();

    // Who gave the last answer: the session's monitor, the X display (in a
    // Wayland session XWayland, which hears only its own apps' input), or
    // nobody.
    enum class Source { NoAnswer, SessionMonitor, Display };
    Source source() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when some capture substream under `asound_root` reports
// "state: RUNNING" (card*/pcm*c/sub*/status). An unreadable tree counts as
// not in use.
bool microphone_in_use(const std::filesystem::path& asound_root = "/proc/asound");

}  // namespace platform

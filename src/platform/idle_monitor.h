// The session's own idle time, asked on the session bus of the desktop's
// idle monitor: GNOME's (org.gnome.Mutter.IdleMonitor) or, on KDE, the
// screen saver's (org.freedesktop.ScreenSaver GetSessionIdleTime). They
// count input in every window of the session, also where the X server
// sees none of it (a Wayland session's native windows).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/desktop.h"

namespace platform {

enum class IdleMonitor { Gnome, Kde };

// The monitor of this session: GNOME's where it answers, else the screen
// saver's where `current_desktop` ($XDG_CURRENT_DESKTOP) names KDE (other
// screen savers count in other units) and it answers; none otherwise.
std::optional<IdleMonitor> find_idle_monitor(std::string_view current_desktop);

// Milliseconds since the last input as the monitor says; none when it does
// not answer (no session bus, nobody owns its name, an error).
std::optional<std::uint64_t> session_idle_ms(IdleMonitor monitor);

}  // namespace platform

// What the program can notice and do on the desktop of its session. The
// manager page offers exactly the switches these allow, so a setting never
// shows that does nothing here.
#pragma once

#include <string>
#include <string_view>

#include "platform/session.h"

namespace platform {

// Which full-screen windows in front are seen. They are read from the X
// server (its active window and that window's state); in a Wayland session
// that server is XWayland, which knows only the windows of apps running
// through it.
enum class FullScreenSight { None, AllApps, XWaylandApps };

struct Abilities {
    bool calls = false;  // notices another program recording from a microphone
    FullScreenSight full_screen = FullScreenSight::None;
    bool capture_exclusion = false;  // keeps windows out of screenshots and recordings
    bool operator==(const Abilities&) const = default;
};

// Calls come from the sound server (or ALSA) in any session that has one:
// `calls` says whether the call watch can see them (MicrophoneWatch::can_see).
// Full-screen windows come from the X server: every app's in an X11 session,
// only XWayland apps' in a Wayland one, none without a display. No X server
// can keep a window out of a capture.
Abilities session_abilities(const DesktopSession& session, bool calls);

// "all", "xwayland" or "none", as the pages name them.
std::string_view full_screen_sight_name(FullScreenSight sight);

// For the log: "sees calls and full-screen windows of every app; cannot
// keep windows out of screen captures".
std::string describe_abilities(const Abilities& abilities);

}  // namespace platform

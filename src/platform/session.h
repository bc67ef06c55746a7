// The kind of desktop session the program runs in. The program always talks
// to an X server; in a Wayland session that server is XWayland, which sees
// the pointer and the keyboard only while they are on an X11 window.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class SessionKind { X11, Wayland, Unknown };

struct DesktopSession {
    SessionKind kind = SessionKind::Unknown;
    std::string session_type;     // $XDG_SESSION_TYPE as the login manager set it
    std::string wayland_display;  // $WAYLAND_DISPLAY
    std::string x_display;        // $DISPLAY
    bool wayland() const { return kind == SessionKind::Wayland; }
    bool operator==(const DesktopSession&) const = default;
};

// Reads one environment variable; none when it is unset.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// The session the variables describe. XDG_SESSION_TYPE decides when it says
// "x11" or "wayland"; otherwise a Wayland display makes it a Wayland
// session, an X display alone an X11 one, and nothing at all unknown.
DesktopSession read_session(const EnvReader& env);

// The session of this process, read from its environment on the first call;
// every later call answers the same.
const DesktopSession& desktop_session();

// For the log: "Wayland session (XDG_SESSION_TYPE=wayland,
// WAYLAND_DISPLAY=wayland-0), X11 through XWayland on :0".
std::string describe_session(const DesktopSession& session);

}  // namespace platform

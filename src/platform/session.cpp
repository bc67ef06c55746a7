/*
 * Works out from three environment variables whether the program runs under X11 or Wayland.
 * read_session() keeps the raw values beside the verdict, so that describe_session() can log what
 * it rested on. The reader is a parameter, and only desktop_session() supplies the real
 * environment.
 */
#include "platform/session.h"

#include <cstdlib>

namespace platform {
namespace {

std::string session_variable(const EnvReader& env, const char* name) { return env(name).value_or(""); }

std::string shown_variable(const std::string& value) { return value.empty() ? "unset" : value; }

}  // namespace

DesktopSession read_session(const EnvReader& env) {
    DesktopSession s{.session_type = session_variable(env, "XDG_SESSION_TYPE"),
                     .wayland_display = session_variable(env, "WAYLAND_DISPLAY"),
                     .x_display = session_variable(env, "DISPLAY")};
    // An explicit "x11" wins even when a Wayland display is set. A value such as "tty" falls
    // through to the displays: with WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 the result is
    // Wayland.
    if (s.session_type == "x11") {
        s.kind = SessionKind::X11;
    } else if (s.session_type == "wayland" || !s.wayland_display.empty()) {
        s.kind = SessionKind::Wayland;
    } else if (!s.x_display.empty()) {
        s.kind = SessionKind::X11;
    }
    return s;
}

const DesktopSession& desktop_session() {
    static const DesktopSession session = read_session([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // A std::string cannot be built from a null pointer.
        if (!value) return std::nullopt;
        return std::string(value);
    });
    return session;
}

std::string describe_session(const DesktopSession& s) {
    const std::string vars = "(XDG_SESSION_TYPE=" + shown_variable(s.session_type) +
                             ", WAYLAND_DISPLAY=" + shown_variable(s.wayland_display) + ")";
    switch (s.kind) {
    case SessionKind::X11: return "X11 session " + vars + " on " + shown_variable(s.x_display);
    case SessionKind::Wayland: return "Wayland session " + vars + ", X11 through XWayland on " + shown_variable(s.x_display);
    case SessionKind::Unknown: break;
    }
    return "unknown session " + vars + ", X display " + shown_variable(s.x_display);
}

}  // namespace platform

/*
 * Maps the kind of desktop session to what can be noticed there, and turns the result into a short
 * name or a log sentence. The functions keep no state and depend only on their arguments.
 */
#include "platform/abilities.h"

namespace platform {

Abilities session_abilities(const DesktopSession& session, bool calls) {
    // capture_exclusion stays false for every session kind; only full_screen varies below.
    Abilities can{.calls = calls, .capture_exclusion = false};
    switch (session.kind) {
    case SessionKind::X11: can.full_screen = FullScreenSight::AllApps; break;
    case SessionKind::Wayland: can.full_screen = FullScreenSight::XWaylandApps; break;
    case SessionKind::Unknown: can.full_screen = FullScreenSight::None; break;
    }
    return can;
}

std::string_view full_screen_sight_name(FullScreenSight sight) {
    switch (sight) {
    case FullScreenSight::AllApps: return "all";
    case FullScreenSight::XWaylandApps: return "xwayland";
    // None shares the final return, which also gives a defined result for a value outside the
    // enum.
    case FullScreenSight::None: break;
    }
    return "none";
}

std::string describe_abilities(const Abilities& can) {
    std::string seen = can.calls ? "calls" : "";
    std::string full_screen;
    switch (can.full_screen) {
    case FullScreenSight::AllApps: full_screen = "full-screen windows of every app"; break;
    case FullScreenSight::XWaylandApps: full_screen = "full-screen windows of apps running through XWayland only"; break;
    case FullScreenSight::None: break;
    }
    // " and " is added only when calls are seen too. Calls without any full-screen sight give
    // "sees calls"; neither gives "sees no full-screen windows", followed by the reason calls are
    // missing.
    if (!full_screen.empty()) seen += (seen.empty() ? "" : " and ") + full_screen;
    std::string out = seen.empty() ? "sees no full-screen windows" : "sees " + seen;
    if (!can.calls) out += "; calls can't be seen: no sound server answers and ALSA isn't there";
    out += can.capture_exclusion ? "; keeps windows out of screen captures" : "; cannot keep windows out of screen captures";
    return out;
}

}  // namespace platform

// The desktop portal on the session bus: its well-known name and the object
// that serves its interfaces.
#pragma once

namespace platform {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

}  // namespace platform

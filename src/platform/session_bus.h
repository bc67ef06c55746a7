// Whether this session has a D-Bus session bus to ask.
#pragma once

namespace platform {

// GLib would start a bus by itself when none is known; asking only makes
// sense when the session has one (an address in the environment, or the
// runtime folder's "bus" socket).
bool session_bus_known();

}  // namespace platform

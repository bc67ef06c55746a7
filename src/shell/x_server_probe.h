// After the program's connection to its X display broke: is the display's
// server still there? A server that ends closes every client's connection,
// and so does one that cut off this client alone (another client asked it
// to, as `xdotool windowkill` or a window manager's force quit do); from
// the broken connection the two look the same. A fresh connection tells
// them apart. Plain sockets only: no toolkit or Xlib call, which may not run
// once the connection is gone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace shell::detail {

enum class XServerState {
    Gone,       // nothing listens for the display any more
    Answering,  // a fresh connection got the server's answer
    Unknown,    // neither within the limit, or a display not on this machine
};

// The local socket of a display name (":1", ":1.0", "unix:1"); nullopt for
// a display reached over the network ("host:1") or a name that names none.
std::optional<std::string> x_socket_path(std::string_view display_name);

// Connects to the server's socket (its abstract name first, then the file)
// and starts the connection set-up: Answering once the server has said
// anything, Gone once nothing listens there. A server on its way out may
// still take connections it never answers; until `limit` the probe tries
// again. Unknown when the limit passed first.
XServerState probe_x_socket(const std::string& path, std::chrono::milliseconds limit);

// The same for a display name (Unknown for one with no local socket).
XServerState probe_x_server(std::string_view display_name, std::chrono::milliseconds limit);

}  // namespace shell::detail

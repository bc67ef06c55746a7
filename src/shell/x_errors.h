// Which protocol errors of the X display the program lives through, and the
// names they are logged by. Nothing here talks to the display: the caller
// passes what the display said about its extensions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::detail {

// An extension of the X server: the request code its requests carry and the
// first of its error codes.
struct XExtension {
    std::string name;
    int major_opcode = 0;
    int first_error = 0;
};

// The error's name when it is about a resource that went away under the
// program: a window or pixmap another client destroyed (a notification
// area's, another program's), or a picture or damage object that went with
// its window. Other clients may do that at any moment, and the requests
// already on their way then fail. nullopt for every other error: those are
// the program's own faults.
std::optional<std::string_view> vanished_resource_error(int error_code, std::span<const XExtension> extensions);

// The request's key in Xlib's error database: "62" for a core request,
// "RENDER.4" for an extension's; empty for a request code no extension of
// the display carries.
std::string request_key(int request_code, int minor_code, std::span<const XExtension> extensions);

}  // namespace shell::detail

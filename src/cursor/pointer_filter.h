// Which pointer readings the watcher may trust. An X server of its own
// follows the pointer everywhere. XWayland follows it only while it is over
// an X11 window; elsewhere the server keeps answering the last position it
// saw, so a reading over no window that repeats the previous one says
// nothing about where the pointer is now.
#pragma once

#include <optional>

#include "platform/session.h"
#include "platform/x_pointer.h"
#include "shell/shell.h"

namespace cursor {

enum class PointerScope {
    Everywhere,       // an X11 session
    X11WindowsOnly,   // XWayland in a Wayland session
};

// XWayland in a Wayland session follows the pointer only over X11 windows.
PointerScope pointer_scope(const platform::DesktopSession& session);

class PointerFilter {
public:
    explicit PointerFilter(PointerScope scope) : scope_(scope) {}

    // The position to use, or none when it is unknown: no reading at all,
    // or under XWayland a reading over no window that has not moved since
    // the previous reading (the first reading has nothing to move from).
    std::optional<shell::Point> accept(const std::optional<platform::PointerReading>& reading);

private:
    PointerScope scope_;
    std::optional<shell::Point> last_;
};

}  // namespace cursor

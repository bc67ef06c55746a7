// The cursor watcher's own X connection: the pointer position on the root
// window and whether the active window is full screen (EWMH). Used from one
// thread only; never from the GTK main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/shell.h"

namespace platform {

// One reading of the pointer.
struct PointerReading {
    shell::Point at;            // on the root window, physical pixels
    bool over_window = false;   // over a window (a child of the root), not the bare root
};

class XPointer {
public:
    // Connects to `display` (empty: $DISPLAY).
    static base::Result<std::unique_ptr<XPointer>> connect(const std::string& display = {});
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // The pointer on the root window; none on any error or while the
    // pointer is on another screen.
    std::optional<PointerReading> pointer();

    // True when the active window's _NET_WM_STATE holds
    // _NET_WM_STATE_FULLSCREEN; any error counts as not full screen.
    bool active_window_full_screen();

private:
    struct Impl;
    explicit XPointer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

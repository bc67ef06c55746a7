// Asking the X server which window takes the pointer (kept apart from the
// tests because Xlib's macros clash with ordinary names).
#pragma once

#include <string>

namespace windows::testing {

// The top-level window that takes the pointer at (x, y), as a decimal id
// (the form `xdotool search` prints), or "" without a display. The child of
// the root under the pointer honours each window's input shape, so a
// click-through window is passed over.
std::string window_under(int x, int y);

// The child of the root window that holds window `id`: the window itself, or
// the frame a window manager put around it (what `window_under` names).
std::string top_level(const std::string& id);

}  // namespace windows::testing

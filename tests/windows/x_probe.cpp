/*
 * Both calls open their own display connection and close it before returning, so they share no
 * state and can run in either order.
 */
#include "windows/x_probe.h"

#include <X11/Xlib.h>

namespace windows::testing {

std::string window_under(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    // Waits until the server has handled the warp, so the query sees the new position.
    XSync(display, False);
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    XCloseDisplay(display);
    // Over the bare root child is 0, which also gives "".
    return child ? std::to_string(child) : std::string();
}

std::string top_level(const std::string& id) {
    if (id.empty()) return id;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return id;
    Window window = std::stoul(id), root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        // A parent of 0 means the id was the root itself.
        if (parent == root || parent == 0) break;
        window = parent;
    }
    XCloseDisplay(display);
    return std::to_string(window);
}

}  // namespace windows::testing

/*
 * Holds one key combination on the root window through a separate X connection, opened by the
 * constructor and closed by the destructor.
 */
#include "tray/x_grab.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tray::testing {

namespace {
constexpr unsigned kMods = ControlMask | ShiftMask | Mod1Mask;
}

ForeignGrab::ForeignGrab(char letter) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // The letter must be lowercase: 'n' is 13 after 'a', which gives XK_n.
    code_ = XKeysymToKeycode(display, XK_a + (letter - 'a'));
    XGrabKey(display, static_cast<int>(code_), kMods, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    // Waits until the server has processed the request, so the grab is in force before the test
    // goes on.
    XSync(display, False);
    display_ = display;
}

ForeignGrab::~ForeignGrab() {
    if (!display_) return;
    auto* display = static_cast<Display*>(display_);
    XUngrabKey(display, static_cast<int>(code_), kMods, DefaultRootWindow(display));
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace tray::testing

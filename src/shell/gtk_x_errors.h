// The toolkit's X connection and what goes wrong on it, on the main thread
// (the only one that uses that connection):
//  - when the connection breaks, `lost(data, name)` runs there, with the
//    display's name, and must not return; with none set (null) the process ends with code 1. Other X
//    connections of the process decide for themselves: their own exit
//    handlers run. A later call replaces the earlier one.
//  - a protocol error about a resource that went away under the program
//    (see x_errors.h) is logged and the program goes on, also while one of
//    the toolkit's error traps is open, unless that trap covers it; every
//    other error goes to the toolkit's own handler, which keeps its error
//    traps and ends the process on any error none of them covers. For that
//    the shell's handler stays installed for good: this file replaces
//    XSetErrorHandler for the process, and handlers set later (the
//    toolkit's traps) get the errors the shell's passes on.
// Call both after the toolkit has opened `display`.
#pragma once

#include <gdk/gdk.h>

namespace shell::detail {

void on_display_lost(GdkDisplay* display, void (*lost)(void* data, const char* display_name), void* data);

// Once per process; later calls change nothing.
void survive_vanished_resources(GdkDisplay* display);

// True for the X event (a window filter's) that says another client
// destroyed `window`'s X window, which the toolkit still holds: the
// toolkit destroys its GdkWindow when it reads that event, before its
// widget is torn down, and tearing the widget down without it asserts.
bool destroyed_from_outside(const GdkXEvent* xevent, GdkWindow* window);

}  // namespace shell::detail

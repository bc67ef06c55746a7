// When the toolkit's connection to the X display breaks, `lost(data)` runs
// on the thread that noticed (the main thread: only it uses the toolkit's
// connection) and must not return; with none set (null) the process ends
// with code 1. Other X connections of the process decide for themselves:
// their own exit handlers run. Call it after the toolkit has opened
// `display`; a later call replaces the earlier one.
#pragma once

#include <gdk/gdk.h>

namespace shell::detail {

void on_display_lost(GdkDisplay* display, void (*lost)(void* data), void* data);

}  // namespace shell::detail

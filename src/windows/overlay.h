// The small windows drawn over the desktop beside the pets (the pets
// themselves and the card) share one kind of window.
#pragma once

#include <string>

#include "shell/shell.h"

namespace windows {

// Transparent, undecorated, on top of other windows and on every workspace,
// never in the taskbar, never focused, and placed exactly and never stacked
// or decorated by the window manager. Built hidden.
inline shell::WindowOptions overlay_window_options(std::string label, std::string page, std::string title,
                                                   double width, double height) {
    shell::WindowOptions o;
    o.label = std::move(label);
    o.page = std::move(page);
    o.title = std::move(title);
    o.width = width;
    o.height = height;
    o.visible = false;
    o.decorated = false;
    o.shadow = false;
    o.transparent = true;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.resizable = false;
    o.focusable = false;
    o.all_workspaces = true;
    o.file_drops = false;
    o.override_redirect = true;
    return o;
}

}  // namespace windows

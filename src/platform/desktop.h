// Which desktop this session runs, as the session names it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $XDG_CURRENT_DESKTOP: a colon-separated list of names, most specific
// first ("ubuntu:GNOME", "KDE", "X-Cinnamon", "XFCE"); empty when unset.
std::string current_desktop();

// Whether the list names `desktop`, letter case aside.
bool desktop_is(std::string_view current_desktop, std::string_view desktop);

}  // namespace platform

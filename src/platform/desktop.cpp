/*
 * Reads the session's desktop names and searches that colon-separated list one whole name at a
 * time, so "GNOME-Classic" does not match "GNOME".
 */
#include "platform/desktop.h"

#include <cstdlib>

#include "base/ascii.h"

namespace platform {

std::string current_desktop() {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    return names ? names : "";
}

bool desktop_is(std::string_view current_desktop, std::string_view desktop) {
    while (!current_desktop.empty()) {
        const std::size_t colon = current_desktop.find(':');
        const std::string_view name = current_desktop.substr(0, colon);
        if (base::iequals_ascii(name, desktop)) return true;
        // The last name has no colon after it, so nothing is left to search.
        if (colon == std::string_view::npos) break;
        current_desktop.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace platform

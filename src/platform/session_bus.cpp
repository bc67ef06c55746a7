/*
 * Looks for a session bus without connecting to it: a non-empty address settles the matter,
 * otherwise the existence of the runtime folder's socket does.
 */
#include "platform/session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

bool session_bus_known() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace platform

// The buddy thread's host in the running program: the system clocks, the
// session's idle time, the microphone as the sound server sees it, the
// desktop's sounds, and the program's own state, events, files, pets, tray
// and notifications.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "buddy/host.h"
#include "platform/sounds.h"
#include "state/app_state.h"

namespace buddy {

struct AppHostHooks {
    // Sets the tray icon's hover text from the status (none: the name alone).
    std::function<void(const std::optional<std::string>&)> set_tray_status;
    // The desktop's event sounds; without them a timer rings the display's bell.
    std::shared_ptr<platform::EventSounds> sounds;
};

std::unique_ptr<BuddyHost> make_app_buddy_host(shell::Shell& shell, state::AppState& app, AppHostHooks hooks);

// The thread's body in the program.
[[noreturn]] void run_buddy_loop(shell::Shell& shell, AppHostHooks hooks);

}  // namespace buddy

// The two hotkeys through the desktop portal, as a Wayland session offers
// global shortcuts. The desktop decides the keys (it may ask the user), so
// every answer arrives later, on the portal's thread: a slot's error text,
// or, when the desktop offers no global shortcuts at all, the sentence the
// Shortcuts settings page shows instead of keys that would never work.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "hotkey/hotkey.h"
#include "platform/shortcut_portal.h"
#include "shell/shell.h"

namespace hotkey {

// The portal's name, description and preferred keys for a slot:
// "hide-pets", "Hide or show pets", "CTRL+ALT+SHIFT+p".
platform::PortalShortcut portal_shortcut(HotkeySlot slot);

// "These shortcuts don't work in this Wayland session: …".
std::string unavailable_sentence();

class PortalRoad {
public:
    // Starts the portal's thread; the desktop is asked once the first slot
    // is set, for that slot and every other the settings switch on.
    static base::Result<std::unique_ptr<PortalRoad>> start(shell::Shell& shell);
    ~PortalRoad();

    // Switches one slot on or off; the desktop is asked for every slot that
    // is on, in one set.
    void set(HotkeySlot slot, bool on);

private:
    explicit PortalRoad(shell::Shell& shell) : shell_(shell) {}
    void on_unavailable(const std::string& why);
    void on_bound(const platform::BindOutcome& outcome);
    void on_activated(const std::string& id);

    shell::Shell& shell_;
    std::mutex mutex_;  // guards on_
    std::array<bool, 2> on_{};
    std::unique_ptr<platform::ShortcutPortal> portal_;
};

}  // namespace hotkey

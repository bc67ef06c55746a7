// System-wide shortcuts through the desktop portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), the way a
// Wayland session offers them: the program asks for its shortcuts with the
// keys it would like, the desktop decides (often asking the user) and tells
// the program when one is pressed.
//
// One portal session holds every shortcut of the program; a new set of
// wanted shortcuts closes it and binds the set in a new one. All D-Bus work
// runs on a thread of the portal's own, on a bus connection of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

struct PortalShortcut {
    std::string id;                 // the program's own name, e.g. "hide-pets"
    std::string description;        // what the desktop shows: "Hide or show pets"
    std::string preferred_trigger;  // keys in the desktop's notation: "CTRL+ALT+SHIFT+p"
    bool operator==(const PortalShortcut&) const = default;
};

// A shortcut the desktop bound, with the keys as the desktop describes them
// (empty when it gives no description).
struct BoundShortcut {
    std::string id;
    std::string trigger;
    bool operator==(const BoundShortcut&) const = default;
};

struct BindOutcome {
    enum class Status {
        Bound,     // `bound` lists the shortcuts the desktop took
        Declined,  // the user said no in the desktop's dialog
        Failed,    // the portal failed; `detail` says how
    };
    Status status = Status::Failed;
    std::vector<PortalShortcut> wanted;  // the set this outcome is for
    std::vector<BoundShortcut> bound;
    std::string detail;
};

// Called on the portal's thread.
struct PortalEvents {
    // The desktop offers no global shortcuts (no session bus, no portal, or
    // a portal without the interface). Called at most once, before anything
    // else; nothing follows it.
    std::function<void(const std::string& why)> unavailable;
    // The outcome of each set that was bound (an empty set closes the
    // session and reports Bound with nothing).
    std::function<void(const BindOutcome& outcome)> bound;
    // A shortcut of the current session was pressed.
    std::function<void(const std::string& id)> activated;
};

class ShortcutPortal {
public:
    // Starts the portal's thread, which first asks whether the desktop offers
    // global shortcuts. Fails only when no thread can be made.
    static base::Result<std::unique_ptr<ShortcutPortal>> start(PortalEvents events);
    // Closes the session and ends the thread.
    ~ShortcutPortal();
    ShortcutPortal(const ShortcutPortal&) = delete;
    ShortcutPortal& operator=(const ShortcutPortal&) = delete;

    // Asks for exactly these shortcuts. A set that is still waiting is
    // replaced; the set bound last is not bound again. Any thread.
    void want(std::vector<PortalShortcut> shortcuts);

    struct Impl;

private:
    explicit ShortcutPortal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

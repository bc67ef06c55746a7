// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications, by libnotify), posted under the program's
// name, its desktop entry and icon, with the sound theme's notification
// sound unless the program rings a sound of its own.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace platform {

struct NotifierOptions {
    std::string app_name;               // shown by the server as the sender
    // The installed desktop entry's name without ".desktop" (the "desktop-entry"
    // hint: desktops file the notifications under that app's settings) and
    // the icon's name in the icon theme; empty for none.
    std::string desktop_entry;
    std::string icon_name;
    std::string sound_name = "message-new-instant";  // a sound theme event id
};

// One per process (the library behind it keeps process-wide state). Any
// thread; posts are serialised.
class Notifier {
public:
    explicit Notifier(NotifierOptions options);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Posts one notification and waits for the server's answer. Fails with
    // the reason when there is no session bus, no server owns the name, or
    // the server refuses. `sound` false: no sound hint (the program plays
    // its own, and a server that plays hints would ring twice).
    base::Status post(const std::string& title, const std::string& body, bool sound = true);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications, by libnotify), posted under the program's
// name with its icon and the sound theme's notification sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

struct NotifierOptions {
    std::string app_name;               // shown by the server as the sender
    std::vector<std::uint8_t> icon_rgba;  // square, row by row, 4 bytes a pixel; empty for none
    int icon_size = 0;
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
    // the server refuses.
    base::Status post(const std::string& title, const std::string& body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform

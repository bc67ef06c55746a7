// Whether the desktop has a notification area to show a tray icon in.
#pragma once

namespace platform {

// A StatusNotifier host (the watcher's name is owned on the session bus)
// or an XEmbed system tray (the tray selection of the default screen has an
// owner). Never starts a bus of its own.
bool status_notifier_watcher_present();
bool xembed_tray_present();
inline bool tray_host_present() { return status_notifier_watcher_present() || xembed_tray_present(); }

}  // namespace platform

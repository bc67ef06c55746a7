#include "tray/tray.h"

#include "base/log.h"

namespace tray {

// Seam (tray): the indicator and its menu come with the tray service, which
// replaces this body. Without a tray icon the manager window opens at start.
bool create_tray(shell::Shell&) {
    LOG_INFO("purrlocke_lib::tray", "could not add the tray icon: no tray on this build yet");
    return false;
}

}  // namespace tray

#include "update/install.h"

#include "base/log.h"

namespace update {

// Seam (updates): downloading and installing come with the updater, which
// replaces this body. Until then no update is ever waiting.
void install_update_and_report(shell::Shell&) {
    LOG_INFO("purrlocke_lib::update", "installing an update is not available yet");
}

}  // namespace update

#include "buddy/actions.h"

#include "base/log.h"

namespace buddy {

// Seam (buddy): the buddy book's rules come with the buddy, which replaces
// this body. Until then a buddy item of a menu only leaves a log line.
base::Status apply_buddy_action(shell::Shell&, const json::Value& action) {
    LOG_INFO("purrlocke_lib::buddy", "buddy action {} is not available yet",
             json::write_compact(action));
    return {};
}

}  // namespace buddy

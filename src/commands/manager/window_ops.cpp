/*
 * Closes whichever window sent the command, as named by `context.window`.
 */
#include "commands/manager/window_ops.h"

namespace commands::manager {

Answer close_window(CommandContext& context) {
    context.shell.close_window(context.window);
    return json::Value(nullptr);
}

}  // namespace commands::manager

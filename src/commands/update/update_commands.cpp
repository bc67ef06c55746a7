/*
 * Passes the page's update commands to the update module: the check answers null without reporting
 * a result, while the install hands back its error message.
 */
#include "commands/update/update_commands.h"

#include "update/install.h"
#include "update/update.h"

namespace commands::update_cmd {

Answer update_check(CommandContext& context) {
    update::start_update_check(context.shell);
    return json::Value(nullptr);
}

Answer update_install(CommandContext& context) {
    base::Status installed = update::install_waiting_update(context.shell);
    if (!installed.ok()) return base::fail(installed.error().message);
    return json::Value(nullptr);
}

}  // namespace commands::update_cmd

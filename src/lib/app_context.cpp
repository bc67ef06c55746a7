#include "lib/app_context.h"

#include "commands/permissions.h"

namespace app {

AppContext build_app_context() {
    AppContext context;
    context.config = &config::app_config();
    context.package = &config::package_info();
    context.window_icon = &config::default_window_icon();
    context.assets = &assets::embedded();
    // Builds the grants now, so bad permission data stops the program here
    // rather than at the first command.
    commands::app_command_grants();
    context.permissions = commands::permission_check();
    return context;
}

}  // namespace app

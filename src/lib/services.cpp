#include "lib/services.h"

#include "lib/log_target.h"
#include "base/log.h"
#include "config/app_config.h"
#include "crash/client.h"
#include "crash/net_upload.h"
#include "platform/folders.h"
#include "events/services.h"
#include "menu/actions.h"
#include "platform/autostart.h"
#include "platform/opener.h"

namespace app {
namespace {
}

// Crash reporting needs both data folders; their parents are the user's
// data folders the crash paths are named under.
bool decide_crash_reporting(const AppContext& context) {
    std::optional<std::filesystem::path> roaming, local;
    if (auto folders = platform::resolve_folders({context.config->identifier}); folders.ok()) {
        if (!folders->data.empty()) roaming = folders->data.parent_path();
        if (!folders->local_data.empty()) local = folders->local_data.parent_path();
    }
    crash::set_upload(crash::default_upload());
    return crash::decide_crash_reporting(roaming, local, context.config->identifier);
}

// The autostart entry is written and removed by the settings that switch it
// (install_launch_at_login); nothing to prepare before the shell exists.
void enable_start_at_login(const AppContext&, const std::vector<std::string>&) {}

void install_launch_at_login(shell::Shell& shell) {
    auto* services = shell.try_state<events::DesktopServices>();
    if (services == nullptr) {
        shell.manage(std::make_shared<events::DesktopServices>());
        services = shell.try_state<events::DesktopServices>();
    }
    services->launch_at_login = [](bool on) -> base::Status {
        auto file = platform::autostart_file(config::kIdentifier);
        if (!file.ok()) return base::unexpected(std::move(file).error());
        if (!on) return platform::disable_autostart(*file);
        auto program = platform::current_program();
        if (!program.ok()) return base::unexpected(std::move(program).error());
        return platform::enable_autostart(*file, config::kProductName, *program, kAutostartArgs);
    };
}

// The opener is installed on the shell once it exists (install_opener).
void enable_opener(const AppContext&) {}

void install_opener(shell::Shell& shell) {
    auto* services = shell.try_state<events::DesktopServices>();
    if (services == nullptr) {
        shell.manage(std::make_shared<events::DesktopServices>());
        services = shell.try_state<events::DesktopServices>();
    }
    services->open = [](const std::string& target) { return platform::open_with_shell(target); };
    services->reveal = [](const std::string& path) { return platform::reveal_in_file_manager(path); };
}

// Seam (dialogs): native open-file and open-folder dialogs.
void enable_dialogs(const AppContext&) {}

// Seam (notifications): desktop notifications.
void enable_notifications(const AppContext&) {}

// Seam (updater): takes its endpoint and key from context.config->updater.
void enable_updater(const AppContext&) {}

// Global shortcuts: the service is part of the shell and starts with its
// first registration; run_app gives it the handler once the shell exists.
void enable_global_shortcuts(const AppContext&) {}

void dispatch_app_action(shell::Shell& shell, const std::string& id) { menu::dispatch_app_action(shell, id); }

}  // namespace app

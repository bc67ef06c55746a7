/*
 * Connects the platform's abilities to the shell, mostly as callbacks stored in one shared
 * DesktopServices object or in an object of their own that the shell manages. The installers run
 * once the shell exists but before set-up creates the application state, so the callbacks look up
 * state when called rather than when installed. Many of them hold a reference to the shell, which
 * must therefore outlive them. The crash reporting decision stands apart: it runs first, before
 * there is a shell.
 */
#include "lib/services.h"

#include "lib/log_target.h"
#include "base/log.h"
#include "config/app_config.h"
#include "crash/client.h"
#include "crash/net_upload.h"
#include "events/manager_events.h"
#include "events/services.h"
#include "hotkey/hotkey.h"
#include "lib/start.h"
#include "menu/actions.h"
#include "persist/instances_file.h"
#include "platform/abilities.h"
#include "platform/autostart.h"
#include "platform/color_scheme.h"
#include "platform/desktop.h"
#include "platform/desktop_settings.h"
#include "platform/folders.h"
#include "platform/microphone.h"
#include "platform/notifications.h"
#include "platform/opener.h"
#include "platform/session.h"
#include "state/app_state.h"
#include "update/update.h"
#include "windows/manager.h"

namespace app {
namespace {

// Finds the shared service table or creates it on first use, so each installer fills in its own
// fields and none has to run first to set the table up.
events::DesktopServices& desktop_services(shell::Shell& shell) {
    if (auto* services = shell.try_state<events::DesktopServices>()) return *services;
    shell.manage(std::make_shared<events::DesktopServices>());
    return shell.state<events::DesktopServices>();
}

}  // namespace

// Crash reporting needs both data folders; their parents are the user's
// data folders the crash paths are named under.
bool decide_crash_reporting(const AppContext& context) {
    // Both stay empty when the folders can't be resolved, and each stays empty when its own folder
    // is; the decision is still made, without them.
    std::optional<std::filesystem::path> roaming, local;
    if (auto folders = platform::resolve_folders({context.config->identifier}); folders.ok()) {
        if (!folders->data.empty()) roaming = folders->data.parent_path();
        if (!folders->local_data.empty()) local = folders->local_data.parent_path();
    }
    // The upload is set before the decision is asked for. A true result makes run_app return 0 at
    // once, before it claims the single instance or opens a display.
    crash::set_upload(crash::default_upload());
    return crash::decide_crash_reporting(roaming, local, context.config->identifier);
}

void install_launch_at_login(shell::Shell& shell) {
    desktop_services(shell).launch_at_login = [](bool on) -> base::Status {
        auto file = platform::autostart_file(config::kIdentifier);
        if (!file.ok()) return base::unexpected(std::move(file).error());
        // Turning the entry off needs only its file, so this comes before the program's path is
        // looked up and works even when that lookup would fail.
        if (!on) return platform::disable_autostart(*file);
        auto program = platform::current_program();
        if (!program.ok()) return base::unexpected(std::move(program).error());
        // The launcher's identity: GTK names the windows' class after the
        // program, "Purrlocke".
        const platform::AutostartIdentity who{config::kProductName, config::kIdentifier, config::kProductName};
        return platform::enable_autostart(*file, who, *program, kAutostartArgs);
    };
}

void install_opener(shell::Shell& shell) {
    events::DesktopServices& services = desktop_services(shell);
    // The caller has long had its answer when an opener fails late: the
    // failure goes out as a warning of its own.
    const platform::LateFailure late = [&shell](const std::string& sentence) { events::emit_warning(shell, sentence); };
    // Each callback keeps its own copy of the late-failure handler, so it stays valid after this
    // function has returned. A failure known at once is in the returned status instead.
    services.open = [late](const std::string& target) { return platform::open_with_shell(target, late); };
    services.reveal = [late](const std::string& path) { return platform::reveal_in_file_manager(path, late); };
    services.open_notification_settings = [late] { return platform::open_notification_settings(late); };
    services.has_notification_settings = [] {
        // Looks the desktop up at each call and only asks whether a settings command exists for
        // it; nothing is started.
        return platform::notification_settings_command(platform::current_desktop()).has_value();
    };
}

void install_notifications(shell::Shell& shell, const AppContext& context) {
    platform::NotifierOptions options;
    options.app_name = std::string(config::kProductName);
    // The installed launcher and icon carry the identifier's name.
    options.desktop_entry = context.config->identifier;
    options.icon_name = context.config->identifier;
    // Shared so that the callback below owns the notifier: it lives as long as the callback does,
    // and successive notifications go through the same one.
    auto notifier = std::make_shared<platform::Notifier>(std::move(options));
    desktop_services(shell).notify = [notifier](const std::string& title, const std::string& body, bool sound) {
        return notifier->post(title, body, sound);
    };
    // Where a warning goes that no notification can carry.
    desktop_services(shell).open_manager = [&shell] { windows::open_manager_window(shell); };
}

void install_updater(shell::Shell& shell, const AppContext& context) {
    // Filled in completely before it is handed to the shell at the end, so whoever finds it there
    // sees the configuration, the bundle and the callbacks together.
    auto env = std::make_shared<update::UpdateEnvironment>();
    env->config.endpoints = context.config->updater.endpoints;
    env->config.pubkey = context.config->updater.pubkey;
    env->config.require_signed_version = context.config->updater.require_signed_version;
    env->config.current_version = context.package->version;
    env->bundle = update::detect_bundle(update::system_bundle_probe());
    env->transport = update::network_transport();
    env->save_instances = [&shell] {
        // Does nothing while there is no application state. The started flag is read at the time
        // of the save, not at installation.
        if (auto* app = shell.try_state<state::AppState>()) persist::save_instances(*app, process_lifecycle().started());
    };
    // Reads the setting under its lock at each call, so a change by the user counts without
    // installing the updater again.
    env->auto_update = [&shell] { return state::get_app_state(shell).settings.lock()->auto_update; };
    env->refresh_tray = [&shell] { events::refresh_tray_menu(shell); };
    // The program's path is copied into the callback, which then does not depend on the
    // environment that holds it.
    env->restart = [&shell, program = env->bundle.program] {
        // The restart target must be recorded before the exit is requested: on the way out,
        // run_app's leave looks it up and starts that program in place of this one.
        update::request_restart(program);
        shell.request_exit(update::kRestartExitCode, "a restart for the update");
    };
    // The shell takes over ownership; env is empty after this line.
    shell.manage<update::UpdateEnvironment>(std::move(env));
}

void install_global_shortcuts(shell::Shell& shell) { hotkey::install_shortcut_handler(shell); }

void install_desktop_abilities(shell::Shell& shell) {
    // Asked once: the call switches show only where the watch can tell.
    const bool calls = platform::MicrophoneWatch().can_see();
    // The abilities are worked out once from the session and this answer, then shared through the
    // shell.
    shell.manage(std::make_shared<platform::Abilities>(platform::session_abilities(platform::desktop_session(), calls)));
}

void install_desktop_style(shell::Shell& shell) {
    auto watch = platform::ColorSchemeWatch::start([&shell](std::optional<platform::ColorScheme> scheme) {
        // Three outcomes: true for dark, false for light, and empty both when nothing is published
        // and when there is no preference. The log tells the two empty cases apart, but the shell
        // gets the same empty value and leaves the choice to GTK.
        std::optional<bool> dark;
        if (scheme == platform::ColorScheme::Dark) dark = true;
        if (scheme == platform::ColorScheme::Light) dark = false;
        LOG_INFO(kLog, "desktop style: {}",
                 !scheme ? "not published by a desktop portal, GTK's setting decides"
                 : dark  ? (*dark ? "dark" : "light")
                         : "no preference, GTK's setting decides");
        shell.set_desktop_dark(dark);
    });
    // Handing the watch to the shell keeps it alive past this function, so later style changes can
    // still reach the callback.
    shell.manage(std::shared_ptr<platform::ColorSchemeWatch>(std::move(watch)));
}

// Passes menu actions on, so the start-up code that sets the menu handler needs no knowledge of
// the menu module.
void dispatch_app_action(shell::Shell& shell, const std::string& id) { menu::dispatch_app_action(shell, id); }

}  // namespace app

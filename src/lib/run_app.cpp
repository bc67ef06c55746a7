#include "lib/run_app.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

#include "lib/log_target.h"
#include "base/log.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "scheme/pet_scheme.h"
#include "lib/last_run.h"
#include "lib/logging.h"
#include "lib/services.h"
#include "lib/start.h"
#include "platform/folders.h"
#include "platform/signals.h"
#include "platform/single_instance.h"
#include "platform/thread.h"
#include "update/bundle.h"

namespace app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Launches handed over by later starts. They can arrive before the shell
// exists; those wait here and go to the main thread once it does.
class LaunchInbox {
public:
    void receive(platform::Launch launch) {
        std::lock_guard lock(mutex_);
        if (!shell_) {
            early_.push_back(std::move(launch));
            return;
        }
        deliver(std::move(launch));
    }
    void attach(shell::Shell& shell) {
        std::lock_guard lock(mutex_);
        shell_ = &shell;
        for (auto& launch : early_) deliver(std::move(launch));
        early_.clear();
    }
    void detach() {
        std::lock_guard lock(mutex_);
        shell_ = nullptr;
    }

private:
    void deliver(platform::Launch launch) {
        shell::Shell* shell = shell_;
        shell->run_on_main([shell, launch = std::move(launch)] { on_second_instance(*shell, launch); });
    }
    std::mutex mutex_;
    shell::Shell* shell_ = nullptr;
    std::vector<platform::Launch> early_;
};

platform::Launch this_launch(int argc, char** argv) {
    platform::Launch launch;
    for (int i = 1; i < argc; ++i) launch.args.emplace_back(argv[i]);
    std::error_code ec;
    launch.cwd = std::filesystem::current_path(ec).string();
    return launch;
}

int stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 101;
}

// Ends the process once its threads have started. They run to the very
// end: the loops, the worker pools (whose jobs hold the dispatcher and the
// command table) and the saver. Leaving through `exit` would run the
// static destructors under them and pull loggers, tables and locks away
// mid-use, and a run that quit cleanly could die of a fault on its way out.
// Everything that must outlive the run is written by now; the log and the
// standard streams are flushed, and nothing else runs. The run's marker goes
// first: an end that does not pass here is named at the next start.
[[noreturn]] void end_process(int code) {
    note_orderly_end();
    base::flush_logs();
    std::fflush(nullptr);
    std::_Exit(code);
}

// Every way out ends here once the final exit has saved what the program
// keeps: after the event loop, or from inside it when the display is gone.
// The log's last line says how the program went and why.
[[noreturn]] void leave(platform::InstanceServer& instance, LaunchInbox& inbox, int code) {
    instance.stop();
    inbox.detach();
    const std::string reason = process_lifecycle().exit_reason();
    LOG_INFO(kLog, "Purrlocke exiting with {} ({})", code, reason.empty() ? "no reason given" : reason);
    if (auto program = update::restart_target()) {
        LOG_INFO(kLog, "restarting {}", program->string());
        note_orderly_end();
        update::exec_program(*program);
        LOG_ERROR(kLog, "could not restart {}", program->string());
        end_process(0);
    }
    end_process(code);
}

}  // namespace

int run_app(int argc, char** argv) {
    // The environment of the web engine's processes, before any thread reads it.
    prepare_desktop_process();

    // 1. The context, on a thread with a generous stack.
    std::optional<AppContext> context;
    switch (platform::run_on_thread_with_stack("app-context", kContextStack,
                                               [&] { context.emplace(build_app_context()); })) {
    case platform::ThreadOutcome::NotCreated: return stop("unable to create thread with 8MiB stack");
    case platform::ThreadOutcome::Failed: return stop("purrlocke: creating the generated context failed");
    case platform::ThreadOutcome::Finished: break;
    }

    // 2. Crash reporting.
    if (decide_crash_reporting(*context)) return 0;

    // 3. Services, in order. Single instance first, before any display is opened.
    const platform::Launch launch = this_launch(argc, argv);
    auto folders = platform::resolve_folders({context->config->identifier});
    if (!folders.ok()) return stop("purrlocke: " + folders.error().message);
    auto claimed = platform::SingleInstance::claim(folders->runtime, launch);
    if (!claimed.ok()) return stop("purrlocke: " + claimed.error().message);
    if (std::holds_alternative<platform::HandedOver>(*claimed)) return 0;
    auto instance = std::move(std::get<std::unique_ptr<platform::InstanceServer>>(*claimed));
    LaunchInbox inbox;
    instance->serve([&inbox](platform::Launch later) { inbox.receive(std::move(later)); });

    start_logging(folders->logs);
    LOG_INFO(kLog, "Purrlocke {} starting", context->package->version);
    check_last_run(folders->local_data);

    // The shell opens the display; the remaining services live in it.
    auto made = make_desktop_shell(*context, *folders);
    if (!made.ok()) {
        note_orderly_end();
        return stop("error while building Purrlocke: " + made.error().message);
    }
    std::unique_ptr<shell::Shell> shell = std::move(*made);
    shell::Shell& s = *shell;
    install_launch_at_login(s);
    install_opener(s);
    install_notifications(s, *context);
    install_updater(s, *context);
    install_global_shortcuts(s);
    install_desktop_abilities(s);
    install_desktop_style(s);

    // 4. Scheme, listeners and the command dispatcher.
    scheme::register_pet_scheme(s, std::make_shared<scheme::PetAssetServer>(s));
    s.set_menu_event_handler([&s](const std::string& id) { dispatch_app_action(s, id); });
    s.set_window_event_handler([&s](shell::WindowEvent& event) { on_window_event(s, event); });
    s.set_permission_check(context->permissions);
    commands::Dispatcher dispatcher(s, commands::served_commands(), std::make_shared<commands::Runtime>());
    dispatcher.install();

    // 5. Set-up.
    if (auto ready = setup_app(s, *context, launch); !ready.ok())
        end_process(stop("error while building Purrlocke: " + ready.error().message));
    inbox.attach(s);

    // 6. The event loop. Exit signals leave through it like a quit; a lost
    // display leaves from inside it, after the same final exit.
    s.set_display_lost_handler([&](int code) { leave(*instance, inbox, code); });
    int code;
    {
        platform::SignalWatcher signals(platform::SignalWatcher::exit_signals(), [&s](int signal) {
            const std::string name = platform::signal_name(signal);
            LOG_INFO(kLog, "{}: exiting", name);
            s.request_exit(0, name);
        });
        code = s.run([&s](shell::RunEvent& event) { on_run_event(s, event); });
    }
    leave(*instance, inbox, code);
}

}  // namespace app

/*
 * Moves the folders, embedded page lookup, window icon and child-process query into the GTK
 * shell's options, creates the shell and returns it as the general interface, so callers never
 * name GTK. A failed creation reaches the caller as an error.
 */
#include "assets/page_server.h"
#include "lib/run_app.h"
#include "platform/children.h"
#include "shell/gtk_shell.h"

namespace app {

void prepare_desktop_process() { shell::GtkShell::prepare_environment(); }

base::Result<std::unique_ptr<shell::Shell>> make_desktop_shell(const AppContext& context, const shell::Folders& folders) {
    shell::GtkShellOptions options;
    options.folders = folders;
    options.pages = assets::page_lookup();
    options.icon_rgba.assign(context.window_icon->begin(), context.window_icon->end());
    options.icon_size = config::kIconSize;
    options.running_children = platform::running_children;
    auto made = shell::GtkShell::create(std::move(options));
    if (!made.ok()) return base::unexpected(std::move(made).error());
    return std::unique_ptr<shell::Shell>(std::move(*made));
}

}  // namespace app

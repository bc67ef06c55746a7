// The program's own entry: builds the context, makes sure only one
// Purrlocke runs, assembles the shell with its services and listeners, runs
// set-up and hands the main thread to the event loop.
#pragma once

#include <memory>

#include "base/result.h"
#include "lib/app_context.h"
#include "shell/shell.h"

namespace app {

// Returns the process's exit code when it stops before its threads start;
// after that it ends the process itself.
int run_app(int argc, char** argv);

// What the desktop shell needs of the process before any thread starts.
void prepare_desktop_process();

// The desktop shell (GTK and WebKit) for this context and these folders.
base::Result<std::unique_ptr<shell::Shell>> make_desktop_shell(const AppContext& context, const shell::Folders& folders);

}  // namespace app

// The window-event and run-event handlers: pets leave the desktop's list when
// their window goes, closing the last window keeps the program running once
// it has started, and the final exit saves the pets that are out.
#pragma once

#include "lib/start.h"
#include "shell/shell.h"

namespace app {

// Destroyed manager: the system monitor may drop its sampler. Destroyed pet
// window still in the table: it leaves the table, instances.json and the
// tray menu follow. A pet window whose page starts again after its web
// process ended hides until the new page is ready. Pet windows refuse a close request (the program closes
// its pets itself), and nothing changes once the final exit is under way.
void handle_window_event(shell::Shell& shell, shell::WindowEvent& event, const Lifecycle& life);

// A request to exit that comes from the last window closing is held back once
// the start has begun; the program's own exits (quit, restart, signals) go
// ahead, and the first one's reason is kept. At the final exit the pets that
// are out keep the places their windows are at and are saved, with those
// still being restored, and the saver is waited for (writing what it holds
// back); then a downloaded update that waits is installed.
void handle_run_event(shell::Shell& shell, shell::RunEvent& event, Lifecycle& life);

}  // namespace app

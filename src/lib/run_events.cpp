/*
 * Keeps the table of pets in step with their windows while the program runs, and saves that table
 * at the end. Both handlers take the lifecycle as a parameter, and the two functions at the bottom
 * supply the process-wide one. Once the exit has begun, destroyed windows no longer touch the
 * table, so the pets that were out are still in it to be saved.
 */
#include "lib/run_events.h"

#include "events/services.h"
#include "lib/services.h"
#include "persist/instances_file.h"
#include "persist/store.h"
#include "state/app_state.h"
#include "update/install.h"
#include "windows/manager.h"
#include "windows/pet.h"

namespace app {

void handle_window_event(shell::Shell& shell, shell::WindowEvent& event, const Lifecycle& life) {
    const bool pet = event.window.starts_with("pet-");
    if (event.kind == shell::WindowEventKind::CloseRequested) {
        // A session ending closes windows one by one; the pets stay listed.
        if (pet && event.prevent_close) *event.prevent_close = true;
        // Returns for other windows too: a close request changes no state, and the clean-up waits
        // for Destroyed.
        return;
    }
    if (event.kind == shell::WindowEventKind::WebProcessRestarted && pet && !life.exiting()) {
        if (shell.try_state<state::AppState>()) windows::pet_page_restarted(shell, event.window);
        return;
    }
    if (event.kind != shell::WindowEventKind::Destroyed || life.exiting()) return;
    state::AppState* app = shell.try_state<state::AppState>();
    if (!app) return;
    if (event.window == windows::kManagerLabel) {
        app->sysmon_wake.wake(true);  // the monitor may drop its sampler
        return;
    }
    // The erase count tells a listed pet from any other window or a pet already taken out, which
    // need no announcement. The lock is held for this statement only, so it is free again before
    // the calls below.
    const bool removed = app->instances.lock()->erase(event.window) > 0;
    if (!removed) return;
    persist::emit_instances_changed(shell, *app);
    events::refresh_tray_menu(shell);
}

void handle_run_event(shell::Shell& shell, shell::RunEvent& event, Lifecycle& life) {
    switch (event.kind) {
    case shell::RunEventKind::ExitRequested:
        // Before the start has begun, an exit from the last window is let through like any other.
        if (event.from_last_window && life.started()) {
            if (event.prevent_exit) *event.prevent_exit = true;
            return;
        }
        life.note_exit_reason(event.reason);
        life.begin_exit();
        return;
    case shell::RunEventKind::Exit:
        // Repeats the steps of a request, so a final exit that no request came before still has a
        // reason and is marked as exiting.
        life.note_exit_reason(event.reason);
        life.begin_exit();
        if (auto* app = shell.try_state<state::AppState>()) {
            // The pets stay where they are now, however lately they moved.
            if (life.started()) windows::keep_pet_places(*app);
            // Its wait for the saver also writes what it holds back (notes).
            persist::save_instances(*app, life.started());
        } else {
            // Without application state there is no pet table to save, but writes already handed
            // to the saver must still finish.
            persist::wait_for_saver();
        }
        // Runs after both branches, so the data is written before an update is installed.
        update::install_at_exit(shell);
        return;
    case shell::RunEventKind::Ready: return;
    }
}

void on_window_event(shell::Shell& shell, shell::WindowEvent& event) {
    handle_window_event(shell, event, process_lifecycle());
}

void on_run_event(shell::Shell& shell, shell::RunEvent& event) { handle_run_event(shell, event, process_lifecycle()); }

}  // namespace app

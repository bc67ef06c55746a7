#include "buddy/buddy.h"

#include <chrono>

#include "power/power_saver.h"
#include "state/app_state.h"

namespace buddy {

// Seam (buddy): the passes that deliver reminders and keep presence come
// with the buddy subsystem, which replaces this body. Until then the thread
// waits on its mailbox, at most 1 s at a time, and takes the requests.
// Each pass also checks the power status when that is due, so the energy
// saver follows the mains and battery.
void run_buddy_loop(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    state::BuddyMailbox& mailbox = app.buddy_mailbox;
    power::PowerCheckPace power_pace;
    for (;;) {
        if (power_pace.due(power::PowerCheckPace::Clock::now())) power::check_power_saver(shell, app);
        std::unique_lock lock(mailbox.mutex);
        mailbox.cv.wait_for(lock, std::chrono::seconds(1), [&] { return mailbox.requests.signal; });
        mailbox.requests = {};
    }
}

}  // namespace buddy

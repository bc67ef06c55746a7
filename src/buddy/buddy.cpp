#include "buddy/buddy.h"

#include <chrono>

#include "state/app_state.h"

namespace buddy {

// Seam (buddy): the passes that deliver reminders and keep presence come
// with the buddy subsystem, which replaces this body. Until then the thread
// waits on its mailbox, at most 1 s at a time, and takes the requests.
void run_buddy_loop(shell::Shell& shell) {
    state::BuddyMailbox& mailbox = state::get_app_state(shell).buddy_mailbox;
    for (;;) {
        std::unique_lock lock(mailbox.mutex);
        mailbox.cv.wait_for(lock, std::chrono::seconds(1), [&] { return mailbox.requests.signal; });
        mailbox.requests = {};
    }
}

}  // namespace buddy

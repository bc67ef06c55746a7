/*
 * Publishes one copy of the needs map to windows and manager, so both see the same values, and
 * then saves the live book.
 */
#include "care/book.h"

#include <algorithm>

#include "base/time.h"
#include "events/manager_events.h"
#include "persist/files.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "windows/card.h"

namespace care {

void save_care_book(shell::Shell& shell, const std::vector<std::string>& keys) {
    state::AppState& app = state::get_app_state(shell);
    const bool on = app.settings.lock()->care;
    // The temporary lock ends with this statement, so no send below runs under the care lock.
    const state::NeedsMap copy = app.care.lock()->pets;

    {
        auto table = app.instances.lock();
        for (const auto& [label, window] : *table) {
            const std::string& key = window.instance.pet_key;
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
            protocol::msg::Needs message;
            if (on)
                if (auto it = copy.find(key); it != copy.end()) message.needs = it->second;
            state::send_to_window(window, message);
        }
    }

    windows::refresh_card_needs(shell);

    events::emit_to_manager(shell, "care-changed", state::needs_map_value(copy));

    {
        // The book is locked afresh, so a change made by another thread since the copy is saved
        // too.
        auto book = app.care.lock();
        book->saved_at = base::unix_time_now_secs();
        persist::save_care_book(app.paths.care, *book);
    }
}

}  // namespace care

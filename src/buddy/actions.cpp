#include "buddy/actions.h"

#include "buddy/rules.h"
#include "events/services.h"
#include "persist/files.h"
#include "state/app_state.h"
#include "state/broadcast.h"

namespace buddy {

base::Result<BuddyView> apply_buddy_action(shell::Shell& shell, const BuddyAction& action) {
    return apply_buddy_action(shell, action, read_buddy_clock());
}

base::Result<BuddyView> apply_buddy_action(shell::Shell& shell, const BuddyAction& action, const BuddyClock& clock) {
    state::AppState& app = state::get_app_state(shell);
    const bool close = std::holds_alternative<act::Close>(action);
    const settings::Settings settings = app.settings.copy();

    Reactions reactions;
    BuddyView view;
    {
        auto book = app.buddy.lock();
        TRY_STATUS(change_buddy_book(*book, settings, clock, action, reactions));
        persist::save_buddy_book(app.paths.buddy, *book);
        view = current_buddy_view(app, *book, settings, clock);
    }
    for (const protocol::PetMessage& message : reactions) state::broadcast_pet_message(app, message);
    emit_buddy_changed(shell, view);
    events::refresh_tray_menu(shell);
    app.buddy_mailbox.post([close](state::BuddyMailbox::Requests& r) {
        r.after_action = true;
        if (close) r.close = true;
    });
    return view;
}

}  // namespace buddy

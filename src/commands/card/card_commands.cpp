/*
 * Serves the card page: it takes the page's channel, carries out its buttons and fits a delivery
 * card to its measured height. A button names no pet, so the card's owner is turned into an
 * instance id, a window label and a pet key before anything is done. Each lock on the card state
 * or the instance table is confined to a short scope, and the calls that tell other windows come
 * after it.
 */
#include "commands/card/card_commands.h"

#include <cmath>

#include "care/feed.h"
#include "events/services.h"
#include "persist/instances_file.h"
#include "protocol/pet_message.h"
#include "state/app_state.h"
#include "state/broadcast.h"
#include "windows/card.h"
#include "windows/manager.h"
#include "windows/pet.h"

namespace commands::card {

Answer card_init(CommandContext& context) {
    windows::register_card_channel(context.shell, context.args.channel("channel"));
    return json::Value(nullptr);
}

Answer card_action(CommandContext& context) {
    using T = ::care::CardAction::Type;
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const auto& action = context.args.record<::care::CardAction>("action");

    // The owner is copied out and the lock ends with this statement. Without an owner the button
    // has no pet to act on, and the answer is null.
    const std::optional<std::string> owner = app.card_state.lock()->owner;
    if (!owner) return json::Value(nullptr);
    const std::string instance_id(state::pet_instance_id(*owner));
    const std::string label = state::pet_window_label(instance_id);
    std::string key;
    {
        auto table = app.instances.lock();
        auto it = table->find(label);
        // The pet's window can be gone while the card still names it; the press is then dropped
        // without an error.
        if (it == table->end()) return json::Value(nullptr);
        key = it->second.instance.pet_key;
    }

    switch (action.type) {
        case T::Feed:
        case T::Play: {
            std::optional<::care::Food> food;
            // An empty food is how care_feed_or_play is told that this is play and not a meal.
            if (action.type == T::Feed) food = action.food;
            // A refusal reaches the page as a notice over the card channel; the command's own
            // answer stays null.
            if (auto refusal = ::care::care_feed_or_play(shell, instance_id, key, food)) {
                json::Value notice = json::Value::object();
                notice["type"] = "notice";
                notice["text"] = *refusal;
                windows::send_card_message(app, notice);
            }
            break;
        }
        case T::Sleep: ::care::care_sleep(shell, key); break;
        case T::Wake: ::care::care_wake(shell, key); break;
        case T::Wave:
        case T::Jump:
            state::send_to_pet_window(
                app, label,
                protocol::msg::Command{action.type == T::Wave ? protocol::PetCommand::Wave : protocol::PetCommand::Jump});
            break;
        case T::Stay: {
            bool flipped = false;
            {
                auto table = app.instances.lock();
                // The table was unlocked after the first lookup, so the entry is looked up again
                // and may no longer be there.
                auto it = table->find(label);
                if (it != table->end()) {
                    it->second.instance.stay = !it->second.instance.stay;
                    state::send_to_window(it->second, protocol::msg::Stay{it->second.instance.stay});
                    flipped = true;
                }
            }
            // The flag carries the outcome past the lock, so the manager and the card are told
            // only of a real change and with the table released.
            if (flipped) {
                persist::emit_instances_changed(shell, app);
                windows::refresh_card_needs(shell);
            }
            break;
        }
        case T::Home:
            windows::hide_card(shell, app);
            dismiss_card_pet(shell, instance_id);
            break;
        case T::Open:
            windows::hide_card(shell, app);
            windows::open_manager_window(shell);
            break;
    }
    return json::Value(nullptr);
}

Answer card_fit(CommandContext& context) {
    const double height = context.args.number("height");
    if (!std::isfinite(height)) return base::fail("the height must be a finite number");
    // The page measures itself in its own pixels.
    const double fitted = shell::text_sized(windows::fit_card_height(height), context.shell.text_scale());
    state::AppState& app = state::get_app_state(context.shell);
    bool resize = false;
    {
        auto card = app.card_state.lock();
        // Less than one unit of difference is ignored: from 200 to 200.6 nothing moves, from 200
        // to 201 the card is resized. A card without an owner or a delivery is left alone.
        resize = card->owner && card->delivery && std::abs(card->rect.h - fitted) >= 1;
    }
    if (resize) windows::reposition_card(context.shell, fitted);
    return json::Value(nullptr);
}

void dismiss_card_pet(shell::Shell& shell, std::string_view instance_id) {
    state::AppState& app = state::get_app_state(shell);
    bool any = false;
    // The loop walks a snapshot, so closing a window cannot disturb the iteration.
    for (const state::Instance& instance : state::snapshot_instances(app)) {
        if (instance.id != instance_id) continue;
        windows::close_pet_window(shell, instance.id);
        any = true;
    }
    // With no matching instance nothing changed, so neither the manager nor the tray is told.
    if (!any) return;
    persist::emit_instances_changed(shell, app);
    events::refresh_tray_menu(shell);
}

}  // namespace commands::card

/*
 * Handles care for pets, asked for by key from the manager or by a pet's own window. A request by
 * key needs an instance of that pet on the desktop; one from a window finds its pet through the
 * instance table. Hovering and nudging need no pet key and go by window label alone.
 */
#include "commands/care/care_commands.h"

#include "care/book.h"
#include "care/feed.h"
#include "state/app_state.h"
#include "windows/card.h"

namespace commands::care {

namespace {

// Returns a copy of the key, so the caller can go on to the care functions with the table
// unlocked.
std::optional<std::string> pet_key_of_window(state::AppState& app, const std::string& label) {
    auto table = app.instances.lock();
    auto it = table->find(label);
    if (it == table->end()) return std::nullopt;
    return it->second.instance.pet_key;
}

}  // namespace

base::Result<std::any> decode_card_action(const json::Value& value) {
    auto action = ::care::read_card_action(value);
    if (!action.ok()) return base::unexpected(std::move(action).error());
    return std::any(*action);
}

base::Result<std::any> decode_pet_care_action(const json::Value& value) {
    if (value == "petted") return std::any(::care::PetCareAction::Petted);
    if (value == "wake") return std::any(::care::PetCareAction::Wake);
    // A value that is not a string equals neither word and ends here too.
    return base::fail("unknown variant, expected `petted` or `wake`");
}

Answer care_action(CommandContext& context) {
    using T = ::care::CardAction::Type;
    shell::Shell& shell = context.shell;
    state::AppState& app = state::get_app_state(shell);
    const std::string& key = context.args.string("key");
    const auto& action = context.args.record<::care::CardAction>("action");
    // CardAction also covers buttons such as Wave, Stay and Home, which belong to the card, so
    // they are turned away before the pet is looked up.
    if (action.type != T::Feed && action.type != T::Play && action.type != T::Sleep && action.type != T::Wake)
        return base::fail("not a care action");

    std::optional<std::string> instance_id;
    for (const state::Instance& instance : state::snapshot_instances(app)) {
        if (instance.pet_key == key) {
            instance_id = instance.id;
            // When several instances share the key, the first in the snapshot stands for the pet.
            break;
        }
    }
    if (!instance_id) return base::fail("That pet isn't on the desktop.");

    if (action.type == T::Feed || action.type == T::Play) {
        std::optional<::care::Food> food;
        if (action.type == T::Feed) food = action.food;
        auto refusal = ::care::care_feed_or_play(shell, *instance_id, key, food);
        // A refusal is a successful answer holding a sentence, while a pet that is not on the
        // desktop is an error.
        return refusal ? json::Value(*refusal) : json::Value(nullptr);
    }
    if (action.type == T::Sleep) ::care::care_sleep(shell, key);
    else ::care::care_wake(shell, key);
    return json::Value(nullptr);
}

Answer pet_care(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    auto key = pet_key_of_window(app, context.window);
    // A window without an entry in the table has no pet to care for, and the call ends quietly
    // with null.
    if (!key) return json::Value(nullptr);
    ::care::pet_care(context.shell, *key, context.args.record<::care::PetCareAction>("action"));
    return json::Value(nullptr);
}

Answer pet_hover(CommandContext& context) {
    const std::string label = state::pet_label_of(context.window);
    // Showing uses the pet label derived from the window, while releasing passes the calling
    // window's own label.
    if (context.args.boolean("on")) windows::show_hover_card(context.shell, label);
    else windows::release_hover_card(context.shell, context.window);
    return json::Value(nullptr);
}

Answer pet_nudge(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const std::string label = context.window;
    // The target is one label that is assigned, not a list, so a later nudge replaces an earlier
    // one.
    app.buddy_mailbox.post([&](state::BuddyMailbox::Requests& r) { r.target = label; });
    return json::Value(nullptr);
}

}  // namespace commands::care

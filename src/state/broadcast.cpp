/*
 * Pushes messages to pet pages through the channels held in the instances table, which each sender
 * taking the state walks or searches under its lock, and swaps a window's channel there when its
 * page hands over a new one.
 */
#include "state/broadcast.h"

#include <string>
#include <utility>

namespace state {

void send_to_window(const PetWindow& window, const protocol::PetMessage& message) {
    protocol::write_pet_message(window.channel, message);
}

void broadcast_pet_message(AppState& state, const protocol::PetMessage& message) {
    auto table = state.instances.lock();
    // With no window open, the message is not even turned into text.
    if (table->empty()) return;
    // Every window gets the same text, so it is written once.
    std::string text = protocol::write_pet_message_text(message);
    for (const auto& [label, window] : *table) {
        if (window.channel) (void)window.channel->send(text);
    }
}

void send_to_pet_window(AppState& state, std::string_view label, const protocol::PetMessage& message) {
    auto table = state.instances.lock();
    auto it = table->find(std::string(label));
    if (it != table->end()) send_to_window(it->second, message);
}

void send_to_pet(AppState& state, std::string_view pet_key, const protocol::PetMessage& message) {
    auto table = state.instances.lock();
    std::string text;
    for (const auto& [label, window] : *table) {
        if (window.instance.pet_key != pet_key || !window.channel) continue;
        // Written at the first window that matches, so a pet that no connected window shows costs
        // no writing; further matches reuse the same text.
        if (text.empty()) text = protocol::write_pet_message_text(message);
        (void)window.channel->send(text);
    }
}

bool set_pet_channel(AppState& state, std::string_view label, shell::ChannelPtr channel) {
    shell::ChannelPtr released;
    {
        auto table = state.instances.lock();
        auto it = table->find(std::string(label));
        if (it == table->end()) return false;
        // Exchanged under the lock, so a sender finds either the old channel or the new one here.
        released = std::exchange(it->second.channel, std::move(channel));
        it->second.near = false;
    }
    return true;  // `released` (the old handle) goes here, outside the lock
}

}  // namespace state

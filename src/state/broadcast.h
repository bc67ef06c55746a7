// Messages to pet pages over their channels.
//
// Every message to a pet page is written and pushed while the sender holds
// the instances lock, so two senders never interleave and every page gets
// any two messages in the same order. Pushes only queue (they never wait for
// a page or the main thread) and nobody learns whether a page received one.
// Callers of these functions hold no other lock of the application state.
#pragma once

#include <string_view>

#include "protocol/pet_message.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace state {

// To every pet window that has a channel.
void broadcast_pet_message(AppState& state, const protocol::PetMessage& message);

// To the pet window with exactly this label; nothing when there is none.
void send_to_pet_window(AppState& state, std::string_view label, const protocol::PetMessage& message);

// To every window that shows the pet with this key.
void send_to_pet(AppState& state, std::string_view pet_key, const protocol::PetMessage& message);

// The per-window send, for senders that already hold the instances lock:
// nothing without a channel, else the message is written and pushed.
void send_to_window(const PetWindow& window, const protocol::PetMessage& message);

// Stores the channel a pet page handed over (pet_init): replaces and releases
// an earlier one and clears the window's near flag. False, and the channel is
// released unstored, when no window has that label.
bool set_pet_channel(AppState& state, std::string_view label, shell::ChannelPtr channel);

}  // namespace state

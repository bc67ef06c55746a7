// The card: one small page window, label "card", that opens beside one pet
// at a time. It shows either the hover card (the pet's needs and care
// buttons) or a delivery from the buddy (a speech bubble). This file owns
// the window, the card state, the card channel and the last card message.
//
// Threads: every function may be called from any thread. Each part of the
// application state is locked alone and released before the next is taken;
// window operations are queued to the main thread and never waited for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace windows {

inline constexpr std::string_view kCardLabel = "card";
inline constexpr std::string_view kCardTitle = "Purrlocke Card";
// The card's page lays out its width, heights and tail margin in its own
// pixels, which grow with the desktop's text size (shell::text_sized gives
// a window's logical size for them); placements are in layout pixels.
inline constexpr double kCardWidth = 236;
inline constexpr double kCardHeightCare = 272;
// Without care the five tools need two rows under the note.
inline constexpr double kCardHeightPlain = 158;
inline constexpr double kCardGap = 4;
inline constexpr double kTailMargin = 20;
// A pet that moves this far makes a delivery card follow it.
inline constexpr double kFollowDistance = 2;
// card_fit's limits.
inline constexpr double kMinFitHeight = 60;
inline constexpr double kMaxFitHeight = 520;

// --- placement (pure) ---------------------------------------------------------

struct CardPlacement {
    double x = 0, y = 0, w = 0, h = 0;
    bool below = false;  // hangs under the pet, tail pointing up
    bool operator==(const CardPlacement&) const = default;
};

// Places a card of `width` x `height` beside the pet: centred over it on the
// display that holds the pet's centre (the first display when none does; a
// 1440 x 900 area without displays), kept 4 px inside the work area's sides,
// above the pet unless `below` is asked or there is no room above.
CardPlacement place_card(const std::vector<state::DisplayInfo>& displays, const shell::Rect& pet_frame, bool below,
                         double width, double height);

// The tail's x in the page's own pixels at `text_scale`: the pet's centre
// measured from the card's left edge, kept 20 page pixels from both ends.
double card_tail_x(double pet_x, double pet_w, double card_x, double card_w, double text_scale = 1);

// The estimated height of a delivery card, from the delivery object as the
// card page gets it (`text`, `steps[].label`, `buttons`).
double delivery_card_height(const json::Value& delivery);

// Two keys name the same delivery: equal kinds and, for timers and
// reminders, equal ids.
bool same_delivery(const state::DeliveryKey& a, const state::DeliveryKey& b);

// card_fit's height: 60..520, rounded up to whole pixels.
double fit_card_height(double height);

// --- the window ---------------------------------------------------------------

// 272 with the `care` setting on, else 158.
double card_default_height(state::AppState& app);

// The card window's attributes: hidden, frameless, transparent, on top,
// never focused, not in the task bar, `width` x `height` logical pixels.
shell::WindowOptions card_window_options(double width, double height);

// Builds the window "card" unless it exists; the shell's error otherwise.
base::Status ensure_card_window(shell::Shell& shell);

// Moves and sizes the window to `rect` and queues showing it.
void show_card_window(shell::Shell& shell, const CardPlacement& rect);

// Hides the card and forgets its pet (which loses its attention mark). When
// the card is already hidden the window is not touched.
void hide_card(shell::Shell& shell, state::AppState& app);

// True while the card has an owner and shows a delivery.
bool card_shows_delivery(state::AppState& app);

// --- messages -------------------------------------------------------------------

// Sends one card message (compact JSON) through the card channel; dropped
// when the page has not registered one. Messages go out whole, in order.
void send_card_message(state::AppState& app, const json::Value& message);

// Registers the card page's channel: the kept last message is sent through
// it first, then it replaces the old channel, then the needs are refreshed.
void register_card_channel(shell::Shell& shell, shell::ChannelPtr channel);

// Resends the hover card's instance and needs (`update`); hides the card
// when its pet window is gone. Nothing unless the hover card is up.
void refresh_card_needs(shell::Shell& shell);

// The pet's hero level and tier for the card while the `quest` setting is
// on; none while it is off.
struct HeroLevel {
    std::uint32_t level = 1;
    std::uint32_t tier = 0;
};
std::optional<HeroLevel> hero_level_for_card(state::AppState& app, std::string_view pet_key);

// --- showing ------------------------------------------------------------------

// The hover card at pet window `label` (pet_hover on): nothing while the
// `hoverCard` setting is off, a delivery shows, or the pet or its library
// entry is missing.
void show_hover_card(shell::Shell& shell, const std::string& label);

// pet_hover off: hides the card when `label` owns it and no delivery shows.
void release_hover_card(shell::Shell& shell, const std::string& label);

// A pet's context menu opens at `label`: a hover card that is up goes, and
// none opens until the menu closes (a delivery stays).
void hold_hover_card_for_menu(shell::Shell& shell, const std::string& label);

// The menu at `label` closed: hover cards may open again. The pet hears
// that it has no card (unless it owns the one up), so its page may ask anew.
void end_hover_card_hold(shell::Shell& shell, const std::string& label);

// Entry points for the buddy's deliveries.
//
// Shows `delivery` (the delivery object the card page draws: key, icon,
// title, text, since, steps, buttons) at pet window `pet_label`. `restart`:
// a newly routed delivery (true), or a change of the content of the one on
// the card (false: the showing keeps its start time, and its fitted height
// when it is the same delivery). False when the pet window is gone or the
// card cannot be built.
bool open_card_with_delivery(shell::Shell& shell, const std::string& pet_label, const json::Value& delivery,
                             const state::DeliveryKey& key, settings::Theme theme, bool restart);

// Makes a delivery card follow its pet once the pet moved by 2 px or more
// (or changed height).
void follow_card_pet(shell::Shell& shell);

// Re-places a shown delivery card, at `new_height` (logical pixels) when given.
void reposition_card(shell::Shell& shell, std::optional<double> new_height);

}  // namespace windows

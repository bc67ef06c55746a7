/*
 * Runs the one card window that the pets share, either as a hover card or as a speech bubble for a
 * delivery. The card state's owner and delivery decide which: an owner alone means a hover card,
 * an owner with a delivery means a bubble, and without an owner the card is down whatever the
 * delivery field holds. Both ways of showing find the pet, make sure the window exists, place the
 * card, record the new state, pass the attention mark on, send the page its message and then show
 * the window. Locks are held for short blocks and values are copied out, because the helpers
 * called afterwards take locks of their own.
 */
#include "windows/card.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "base/log.h"
#include "base/utf8.h"
#include "displays/displays.h"
#include "library/pet_library.h"
#include "platform/capture_exclusion.h"
#include "protocol/pet_message.h"
#include "state/broadcast.h"
#include "windows/overlay.h"

namespace windows {

namespace {

constexpr const char* kCardLog = "purrlocke_lib::windows::card";
constexpr double kFallbackWorkW = 1440, kFallbackWorkH = 900;
// Delivery height estimate.
constexpr std::size_t kLineChars = 30;
constexpr double kLineHeight = 18, kBodyFixed = 42, kBottomFixed = 12, kStepExtra = 6;
constexpr double kButtonsFew = 36, kButtonsMany = 74;

using Mono = std::chrono::steady_clock;

double round_half_away(double v) { return std::round(v); }

// Counts UTF-8 sequences rather than bytes, so accented letters do not inflate the line estimate.
// A reported length of 0 still advances one byte and counts as one character, which keeps the loop
// from standing still.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = base::utf8_sequence_length(s, i);
        i += len ? len : 1;
        ++n;
    }
    return n;
}

double lines_of(const json::Value& v) {
    const std::size_t n = v.is_string() ? char_count(v.get_ref<const std::string&>()) : 0;
    // Rounds up to whole lines: 30 characters give 1 line, 31 give 2. Empty text and values that
    // are not strings still take one line.
    return double(std::max<std::size_t>(1, (n + kLineChars - 1) / kLineChars));
}

state::CardRect to_card_rect(const CardPlacement& p) { return {p.x, p.y, p.w, p.h}; }
state::CardRect to_card_rect(const shell::Rect& r) { return {r.x, r.y, r.w, r.h}; }

std::string_view theme_name(settings::Theme theme) { return settings::enum_name(theme); }

// The pet window's frame, instance and whether it hangs on the top lane.
struct PetSpot {
    state::Instance instance;
    shell::Rect frame;
    bool top = false;
};

// Returns copies made under the instances lock, so callers can go on using the spot after the
// table changes. None means the pet's window is no longer in the table.
std::optional<PetSpot> find_spot(state::AppState& app, std::string_view label) {
    auto table = app.instances.lock();
    auto it = table->find(std::string(label));
    if (it == table->end()) return std::nullopt;
    return PetSpot{it->second.instance, it->second.frame, it->second.instance.lane == settings::Lane::Top};
}

std::vector<state::DisplayInfo> displays_now(shell::Shell& shell, state::AppState& app) {
    return displays::current_displays(shell, app).displays;
}

// Moves the card's attention mark from `old_owner` to `label`.
void hand_attention_over(state::AppState& app, const std::optional<std::string>& old_owner, const std::string& label) {
    auto table = app.instances.lock();
    // The old owner is told only when the card really changes hands; a pet that keeps the card
    // just gets the mark again.
    if (old_owner && *old_owner != label)
        if (auto it = table->find(*old_owner); it != table->end())
            state::send_to_window(it->second, protocol::msg::Attention{false});
    if (auto it = table->find(label); it != table->end())
        state::send_to_window(it->second, protocol::msg::Attention{true});
}

// Keeps `message` as the last card message and sends it.
void keep_and_send(state::AppState& app, json::Value message) {
    // Stored before it is sent, so that the message is not lost while the page has no channel:
    // register_card_channel replays it.
    app.last_card_message.set(state::CardMessage{message});
    send_card_message(app, message);
}

}  // namespace

// --- placement ----------------------------------------------------------------

CardPlacement place_card(const std::vector<state::DisplayInfo>& displays, const shell::Rect& pet, bool below,
                         double width, double height) {
    const double cx = pet.x + pet.w / 2, cy = pet.y + pet.h / 2;
    // Without displays the card is placed in an assumed work area of this size at the origin.
    double wx = 0, wy = 0, ww = kFallbackWorkW, wh = kFallbackWorkH;
    if (!displays.empty()) {
        const state::DisplayInfo* on = &displays.front();
        for (const auto& d : displays) {
            // The display is chosen by the pet's centre, with right and bottom edges exclusive; a
            // centre on no display falls back to the first one.
            if (d.x <= cx && cx < d.x + d.w && d.y <= cy && cy < d.y + d.h) {
                on = &d;
                break;
            }
        }
        wx = on->wx, wy = on->wy, ww = on->ww, wh = on->wh;
    }
    const double left = wx + kCardGap, right = wx + ww, top = wy, bottom = wy + wh;
    // When the card is wider than the work area the right limit would fall left of the left one;
    // the left limit wins, so the card's start stays visible.
    const double max_x = std::max(right - width - kCardGap, left);
    CardPlacement p;
    // Centres the card over the pet, then keeps it inside the limits. With a gap of 8, a pet at x
    // 100, 64 wide, and a 280 wide card, the centre is 132, the wish is -8 and the result is 8.
    p.x = round_half_away(std::min(std::max(cx - width / 2, left), max_x));
    const double above_y = pet.y - height - kCardGap;
    // The card goes above the pet unless the caller asks for below or there is no room. With a gap
    // of 8, a pet at y 50 and a 120 high card would need y -78, so in a work area starting at 0 it
    // flips.
    p.below = below || above_y < top;
    // Near the bottom edge a card below the pet is pushed up, even over the pet, rather than
    // running out of the work area.
    p.y = p.below ? round_half_away(std::min(pet.y + pet.h + kCardGap, bottom - height)) : round_half_away(above_y);
    p.w = width;
    p.h = height;
    return p;
}

double card_tail_x(double pet_x, double pet_w, double card_x, double card_w, double text_scale) {
    const double t = std::isfinite(text_scale) && text_scale > 0 ? text_scale : 1.0;
    // Keeps the tail a margin away from both ends. On a card too narrow for two margins the upper
    // bound is raised to the margin, so the bounds never cross.
    return round_half_away(std::min(std::max((pet_x + pet_w / 2 - card_x) / t, kTailMargin),
                                    std::max(card_w / t - kTailMargin, kTailMargin)));
}

// Estimates the height at text scale 1; the caller scales it. A text of 45 characters with no
// steps and one button gives 36 + 42 + 36 + 12 = 126. Two steps of one line each add 2 * 24 + 6,
// making 180.
double delivery_card_height(const json::Value& delivery) {
    double steps = 0;
    bool has_steps = false;
    if (auto it = delivery.find("steps"); it != delivery.end() && it->is_array()) {
        for (const auto& step : *it) {
            has_steps = true;
            const json::Value* label = nullptr;
            if (step.is_object())
                if (auto l = step.find("label"); l != step.end()) label = &*l;
            // A step without a label still takes one line.
            steps += kLineHeight * (label ? lines_of(*label) : 1) + kStepExtra;
        }
    }
    std::size_t buttons = 0;
    if (auto it = delivery.find("buttons"); it != delivery.end() && it->is_array()) buttons = it->size();
    const json::Value text = delivery.value("text", json::Value(""));
    return round_half_away(kLineHeight * lines_of(text) + kBodyFixed + steps + (has_steps ? kStepExtra : 0) +
                           (buttons >= 3 ? kButtonsMany : kButtonsFew) + kBottomFixed);
}

// Timers and reminders can differ within one kind, so their ids must match too; for other kinds
// the kind alone decides. open_card_with_delivery relies on this to tell whether the old height
// still fits.
bool same_delivery(const state::DeliveryKey& a, const state::DeliveryKey& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == "timer" || a.kind == "reminder") return a.id == b.id;
    return true;
}

// Limits the height first and then rounds up, so a fraction of a pixel is not cut off the content.
double fit_card_height(double height) { return std::ceil(std::min(std::max(height, kMinFitHeight), kMaxFitHeight)); }

// --- the window ---------------------------------------------------------------

double card_default_height(state::AppState& app) {
    return app.settings.lock()->care ? kCardHeightCare : kCardHeightPlain;
}

shell::WindowOptions card_window_options(double width, double height) {
    return overlay_window_options(std::string(kCardLabel), "card.html", std::string(kCardTitle), width, height);
}

// Creates the window on first need and leaves an existing one as it is. Callers run it before they
// claim the card, so a failure leaves the owner and the attention mark unchanged.
base::Status ensure_card_window(shell::Shell& shell) {
    const std::string label(kCardLabel);
    if (shell.has_window(label)) return {};
    state::AppState& app = state::get_app_state(shell);
    const double t = shell.text_scale();
    auto built = shell.create_window(
        card_window_options(shell::text_sized(kCardWidth, t), shell::text_sized(card_default_height(app), t)));
    if (!built.ok()) return built;
    // The setting is read when the window is created; a later call that finds the window does not
    // apply it again.
    const bool protect = app.settings.lock()->hide_from_capture;
    (void)platform::set_window_content_protected(label, protect);
    return {};
}

void show_card_window(shell::Shell& shell, const CardPlacement& rect) {
    const std::string label(kCardLabel);
    if (!shell.has_window(label)) return;
    state::AppState& app = state::get_app_state(shell);
    (void)displays::move_window(shell, app, label, rect.x, rect.y, displays::Size{rect.w, rect.h});
    // The move above comes first, so the card does not appear at its former place. The label is
    // copied into the callback, which may outlive this call; the shell is held by reference and
    // must outlive it.
    shell.run_on_main([&shell, label] { shell.show_window(label); });
}

namespace {

// The pets turned down while the card was held, once it is free (no menu
// up, no delivery shown); they are forgotten as they are handed out.
std::set<std::string> take_turned_down_if_free(state::CardState& card) {
    // The caller must hold the card state's lock. Owner and delivery are tested together because
    // hide_card clears only the owner, so a leftover delivery alone does not hold the card.
    if (card.menu_at || (card.owner && card.delivery)) return {};
    return std::exchange(card.turned_down, {});
}

void tell_no_card(state::AppState& app, const std::set<std::string>& labels, const std::optional<std::string>& except) {
    for (const std::string& label : labels)
        if (label != except) state::send_to_pet_window(app, label, protocol::msg::Attention{false});
}

}  // namespace

// Takes the card from its owner and hides the window. Taking the owner out under the lock makes a
// second call harmless: it finds none and leaves the window alone. Pets turned down earlier are
// told even then, provided no menu holds the card.
void hide_card(shell::Shell& shell, state::AppState& app) {
    std::optional<std::string> owner;
    std::set<std::string> waiting;
    {
        auto card = app.card_state.lock();
        owner = std::exchange(card->owner, std::nullopt);
        waiting = take_turned_down_if_free(*card);
    }
    // The owner is left out here because it gets its own message below.
    tell_no_card(app, waiting, owner);
    if (!owner) return;
    state::send_to_pet_window(app, *owner, protocol::msg::Attention{false});
    const std::string label(kCardLabel);
    if (shell.has_window(label)) shell.run_on_main([&shell, label] { shell.hide_window(label); });
}

// Both fields are needed, since the delivery field can outlast the owner.
bool card_shows_delivery(state::AppState& app) {
    auto card = app.card_state.lock();
    return card->owner.has_value() && card->delivery.has_value();
}

// --- messages -------------------------------------------------------------------

void send_card_message(state::AppState& app, const json::Value& message) {
    // Without a channel the message is dropped; only those sent through keep_and_send can be
    // replayed later.
    auto channel = app.card_channel.lock();
    if (!*channel) return;
    (void)(*channel)->send(json::write_compact(message));
}

// Connects a newly loaded page: it first gets the last kept message, so that it has something to
// draw, and then becomes the receiver of later ones. A null channel empties the slot.
void register_card_channel(shell::Shell& shell, shell::ChannelPtr channel) {
    state::AppState& app = state::get_app_state(shell);
    {
        auto last = app.last_card_message.lock();
        if (*last && channel) (void)channel->send(json::write_compact((*last)->body));
    }
    shell::ChannelPtr released;
    {
        auto slot = app.card_channel.lock();
        // The former channel is moved out of the slot so that its pointer is released after the
        // lock, not under it.
        released = std::exchange(*slot, std::move(channel));
    }
    // A replayed hover card may carry old needs, so current ones follow at once.
    refresh_card_needs(shell);
}

// Sends the hover card's pet its current state and needs; a delivery has no use for them and is
// skipped. The message goes out without being kept, so the full "show" message remains the one to
// replay.
void refresh_card_needs(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    std::optional<std::string> owner;
    {
        auto card = app.card_state.lock();
        if (!card->owner || card->delivery) return;
        owner = card->owner;
    }
    auto spot = find_spot(app, *owner);
    // The owner's window is gone, so the card has no pet to belong to and is taken down.
    if (!spot) {
        hide_card(shell, app);
        return;
    }
    json::Value needs(nullptr);
    if (app.settings.lock()->care) {
        auto book = app.care.lock();
        if (auto it = book->pets.find(spot->instance.pet_key); it != book->pets.end())
            needs = state::needs_to_value(it->second);
    }
    json::Value message = json::Value::object();
    message["type"] = "update";
    message["instance"] = state::instance_to_value(spot->instance);
    message["needs"] = std::move(needs);
    send_card_message(app, message);
}

// None means quests are off, and the card message then carries null for level and tier.
std::optional<HeroLevel> hero_level_for_card(state::AppState& app, std::string_view pet_key) {
    if (!app.settings.lock()->quest) return std::nullopt;
    // A pet without a stored hero is a new hero (level 1, tier 0).
    HeroLevel level;
    auto game = app.game.lock();
    if (auto hero = game->state.heroes.find(pet_key); hero != game->state.heroes.end()) {
        level.level = hero->second.level;
        level.tier = hero->second.tier;
    }
    return level;
}

// --- showing ------------------------------------------------------------------

void show_hover_card(shell::Shell& shell, const std::string& label) {
    state::AppState& app = state::get_app_state(shell);
    if (!app.settings.lock()->hover_card) return;
    {
        auto card = app.card_state.lock();
        if (card->menu_at || (card->owner && card->delivery)) {
            // Remembered so that the pet can be told it has no card once the menu or delivery
            // stops holding it.
            card->turned_down.insert(label);
            return;
        }
    }
    auto spot = find_spot(app, label);
    if (!spot) return;
    std::optional<library::PetView> pet;
    {
        // The view is copied, so the library lock is not held while the window is created.
        auto lib = app.library.lock();
        if (const library::LibraryPet* found = library::find_pet(*lib, spot->instance.pet_key)) pet = found->view;
    }
    if (!pet) return;
    if (auto built = ensure_card_window(shell); !built.ok()) {
        LOG_ERROR(kCardLog, "could not open the card: {}", built.error().message);
        return;
    }
    const double t = shell.text_scale();
    const CardPlacement rect = place_card(displays_now(shell, app), spot->frame, spot->top,
                                          shell::text_sized(kCardWidth, t),
                                          shell::text_sized(card_default_height(app), t));
    std::optional<std::string> old_owner;
    {
        auto card = app.card_state.lock();
        old_owner = card->owner;
        card->owner = label;
        // An owner without a delivery is what marks this as a hover card for the other methods.
        card->delivery.reset();
        card->shown_at = Mono::now();
        card->left_at.reset();
        card->rect = to_card_rect(rect);
        card->pet_frame = to_card_rect(spot->frame);
    }
    // Called after the state is recorded and its lock released, so the watcher can read the new
    // card.
    state::wake_cursor_watcher(app);
    hand_attention_over(app, old_owner, label);

    bool care_on = false;
    settings::Theme theme = settings::Theme::System;
    {
        auto s = app.settings.lock();
        care_on = s->care;
        theme = s->theme;
    }
    json::Value needs(nullptr);
    if (care_on)
        if (auto n = state::care_needs_of(app, spot->instance.pet_key)) needs = state::needs_to_value(*n);
    const std::optional<HeroLevel> hero = hero_level_for_card(app, spot->instance.pet_key);

    json::Value message = json::Value::object();
    message["type"] = "show";
    message["pet"] = library::pet_view_value(*pet);
    message["instance"] = state::instance_to_value(spot->instance);
    message["needs"] = std::move(needs);
    message["care"] = care_on;
    message["theme"] = std::string(theme_name(theme));
    message["level"] = hero ? json::Value(hero->level) : json::Value(nullptr);
    message["tier"] = hero ? json::Value(hero->tier) : json::Value(nullptr);
    // The page gets its content before the window is asked to show.
    keep_and_send(app, std::move(message));
    show_card_window(shell, rect);
}

void release_hover_card(shell::Shell& shell, const std::string& label) {
    state::AppState& app = state::get_app_state(shell);
    bool hide = false;
    {
        auto card = app.card_state.lock();
        // Only the pet that still owns a hover card can close it. If the pointer went from pet A
        // to pet B and B already has the card, a late release from A does nothing.
        hide = card->owner == label && !card->delivery;
    }
    if (hide) hide_card(shell, app);
}

void hold_hover_card_for_menu(shell::Shell& shell, const std::string& label) {
    state::AppState& app = state::get_app_state(shell);
    bool hide = false;
    {
        auto card = app.card_state.lock();
        // Set before hiding, so that new hover requests are turned down and hide_card keeps the
        // waiting pets until the menu closes.
        card->menu_at = label;
        hide = card->owner.has_value() && !card->delivery;
    }
    // Done outside the block because hide_card locks the card state itself.
    if (hide) hide_card(shell, app);
}

void end_hover_card_hold(shell::Shell& shell, const std::string& label) {
    state::AppState& app = state::get_app_state(shell);
    std::optional<std::string> owner;
    std::set<std::string> waiting;
    {
        auto card = app.card_state.lock();
        // Another pet's menu may have taken over the hold; it must not be ended from here.
        if (card->menu_at == label) card->menu_at.reset();
        owner = card->owner;
        waiting = take_turned_down_if_free(*card);
    }
    // This pet is told even if the card is still held for another reason, unless it owns the card,
    // which tell_no_card skips.
    waiting.insert(label);
    tell_no_card(app, waiting, owner);
}

// Puts a delivery into the card, replacing a hover card or an earlier delivery. False means the
// pet's window is missing or the card window could not be made; the card's state is then
// untouched.
bool open_card_with_delivery(shell::Shell& shell, const std::string& pet_label, const json::Value& delivery,
                             const state::DeliveryKey& key, settings::Theme theme, bool restart) {
    state::AppState& app = state::get_app_state(shell);
    auto spot = find_spot(app, pet_label);
    if (!spot) return false;
    if (auto built = ensure_card_window(shell); !built.ok()) {
        LOG_ERROR(kCardLog, "could not open the speech bubble: {}", built.error().message);
        return false;
    }
    std::optional<std::string> old_owner;
    std::optional<state::DeliveryKey> old_delivery;
    Mono::time_point shown_at;
    double old_height = 0;
    {
        auto card = app.card_state.lock();
        old_owner = card->owner;
        old_delivery = card->delivery;
        shown_at = card->shown_at;
        old_height = card->rect.h;
    }
    // True when this pet's bubble is already up and no restart was asked for; the bubble then
    // keeps its first showing time, even when the delivery is another one.
    const bool keep = !restart && old_owner == pet_label && old_delivery.has_value();
    const double t = shell.text_scale();
    // The same delivery keeps its current height, which reposition_card may have replaced with a
    // better one and which already includes the text scale. A different delivery gets a fresh
    // estimate.
    const double height = keep && same_delivery(*old_delivery, key)
                              ? old_height
                              : shell::text_sized(delivery_card_height(delivery), t);
    if (!keep) shown_at = Mono::now();
    const CardPlacement rect =
        place_card(displays_now(shell, app), spot->frame, spot->top, shell::text_sized(kCardWidth, t), height);
    {
        auto card = app.card_state.lock();
        card->owner = pet_label;
        card->delivery = key;
        card->shown_at = shown_at;
        card->left_at.reset();
        card->rect = to_card_rect(rect);
        card->pet_frame = to_card_rect(spot->frame);
    }
    hand_attention_over(app, old_owner, pet_label);

    json::Value message = json::Value::object();
    message["type"] = "nudge";
    message["nudge"] = delivery;
    message["theme"] = std::string(theme_name(theme));
    // Needed because the card may have been pushed sideways at a screen edge, so the pet is not
    // always under its middle.
    message["tailX"] = card_tail_x(spot->frame.x, spot->frame.w, rect.x, rect.w, t);
    message["below"] = rect.below;
    keep_and_send(app, std::move(message));
    show_card_window(shell, rect);
    return true;
}

// Lets a bubble follow its pet; hover cards stay where they were put.
void follow_card_pet(shell::Shell& shell) {
    state::AppState& app = state::get_app_state(shell);
    std::optional<std::string> owner;
    state::CardRect was;
    {
        auto card = app.card_state.lock();
        if (!card->owner || !card->delivery) return;
        owner = card->owner;
        was = card->pet_frame;
    }
    auto spot = find_spot(app, *owner);
    if (!spot) return;
    const shell::Rect& now = spot->frame;
    // Compares with the frame of the last placement, not of the last call, so small moves add up:
    // with a distance of 4, steps of 1 pixel trigger on the fourth. Any change of height counts,
    // as it shifts the edge the card sits against.
    if (std::abs(now.x - was.x) >= kFollowDistance || now.h != was.h || std::abs(now.y - was.y) >= kFollowDistance)
        reposition_card(shell, std::nullopt);
}

// Places the bubble again for the pet's present frame. A new height is used as given, so it must
// already include the text scale; none keeps the current height.
void reposition_card(shell::Shell& shell, std::optional<double> new_height) {
    state::AppState& app = state::get_app_state(shell);
    std::string owner;
    double width = 0, height = 0;
    {
        auto card = app.card_state.lock();
        if (!card->owner || !card->delivery) return;
        owner = *card->owner;
        width = card->rect.w;
        height = card->rect.h;
    }
    auto spot = find_spot(app, owner);
    if (!spot) return;
    const CardPlacement rect =
        place_card(displays_now(shell, app), spot->frame, spot->top, width, new_height.value_or(height));
    {
        auto card = app.card_state.lock();
        // The lock was released while placing, so the card may have passed to another pet or
        // become a hover card; its state must not be overwritten then.
        if (card->owner != owner || !card->delivery) return;
        card->rect = to_card_rect(rect);
        card->pet_frame = to_card_rect(spot->frame);
    }
    std::optional<json::Value> resend;
    {
        auto last = app.last_card_message.lock();
        if (!*last || (*last)->body.value("type", "") != "nudge") return;
        (*last)->body["tailX"] = card_tail_x(spot->frame.x, spot->frame.w, rect.x, rect.w, shell.text_scale());
        (*last)->body["below"] = rect.below;
        // The kept message was changed in place, so a page that connects later gets the current
        // tail too. A copy is sent once the lock is released.
        resend = (*last)->body;
    }
    send_card_message(app, *resend);
    // Only moves the window; it does not show one that is hidden.
    if (shell.has_window(std::string(kCardLabel)))
        (void)displays::move_window(shell, app, std::string(kCardLabel), rect.x, rect.y, displays::Size{rect.w, rect.h});
}

}  // namespace windows

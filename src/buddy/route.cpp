/*
 * Decides on each pass how the waiting deliveries reach the user: as a card beside a pet, a nudge
 * icon on a pet, a desktop notification or the manager's Today page. route() tries its steps in a
 * fixed order, and a step that settles the pass returns, so the order sets the priority: a clicked
 * nudge, the open card, a request to show, quiet time, the start-up pause, then news. The key
 * lists carry the memory between passes: a card or the manager puts a key in shown_, an
 * announcement puts it in notified_. Keys that no longer wait are dropped first, and missed() and
 * unposted() read what remains.
 */
#include "buddy/route.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "base/log.h"

namespace buddy {

namespace {

constexpr auto kCardShowing = std::chrono::seconds(120);
constexpr auto kNudgeResend = std::chrono::seconds(20);
constexpr auto kStartQuiet = std::chrono::seconds(8);

bool contains(const std::vector<DeliveryKey>& set, const DeliveryKey& k) {
    return std::find(set.begin(), set.end(), k) != set.end();
}

void insert(std::vector<DeliveryKey>& set, const DeliveryKey& k) {
    if (!contains(set, k)) set.push_back(k);
}

// Drops keys whose delivery no longer waits. The lists stay as short as the waiting list, and a
// key that comes back later counts as new again.
void retain(std::vector<DeliveryKey>& set, const std::vector<Delivery>& waiting) {
    std::erase_if(set, [&](const DeliveryKey& k) {
        return std::none_of(waiting.begin(), waiting.end(), [&](const Delivery& d) { return d.key == k; });
    });
}

// Distance from the point to the nearest edge of the rectangle, 0 inside it. With x 100, w 50 and
// the point at x 170, dx is max(-70, 0, 20) = 20; if dy is 15, the result is 25.
double distance_to(const shell::Rect& r, shell::Point p) {
    const double dx = std::max({r.x - p.x, 0.0, p.x - (r.x + r.w)});
    const double dy = std::max({r.y - p.y, 0.0, p.y - (r.y + r.h)});
    return std::hypot(dx, dy);
}

bool has_label(const std::vector<VisiblePet>& pets, const std::string& label) {
    return std::any_of(pets.begin(), pets.end(), [&](const VisiblePet& p) { return p.label == label; });
}

}  // namespace

std::optional<std::string> pick_card_pet(const std::vector<VisiblePet>& pets, std::optional<shell::Point> cursor) {
    if (pets.empty()) return std::nullopt;
    const VisiblePet* best = nullptr;
    double best_distance = 0;
    for (const VisiblePet& p : pets) {
        // Without a cursor every distance is 0, so among pets of the same lane the label alone
        // decides.
        const double d = cursor ? distance_to(p.frame, *cursor) : 0.0;
        if (!best) {
            best = &p;
            best_distance = d;
            continue;
        }
        // The lane outranks the distance: a bottom pet 400 away beats a top pet 10 away. Equal
        // distances fall back to the smaller label, so the choice does not depend on the order of
        // the list.
        const bool lane_better = p.lane == settings::Lane::Bottom && best->lane == settings::Lane::Top;
        const bool lane_same = p.lane == best->lane;
        const auto order = std::strong_order(d, best_distance);
        if (lane_better || (lane_same && (order < 0 || (order == 0 && p.label < best->label)))) {
            best = &p;
            best_distance = d;
        }
    }
    return best->label;
}

Announcement announcement_for(const std::vector<Delivery>& list) {
    // The list must not be empty; announce() returns early on an empty one before it calls this.
    const Delivery& first = list.front();
    std::string body = first.text;
    if (!first.steps.empty()) {
        std::string open;
        // Only open steps are named: with "Brush" done and "Stretch" and "Read" open, the text is
        // followed by "Stretch · Read".
        for (const DeliveryStep& s : first.steps) {
            if (s.done) continue;
            if (!open.empty()) open += " · ";
            open += s.label;
        }
        body = fmt::format("{} {}", first.text, open);
    }
    // Only the first delivery is spelled out; a list of three ends with "…and 2 more".
    if (list.size() > 1) body = fmt::format("{}\n…and {} more", body, list.size() - 1);
    return {first.title, body};
}

bool DeliveryRouter::is_shown(const DeliveryKey& k) const { return contains(shown_, k); }
bool DeliveryRouter::is_notified(const DeliveryKey& k) const { return contains(notified_, k); }

std::vector<DeliveryKey> DeliveryRouter::missed(const std::vector<Delivery>& deliveries) const {
    std::vector<DeliveryKey> out;
    for (const Delivery& d : deliveries)
        if (is_notified(d.key) && !is_shown(d.key)) out.push_back(d.key);
    return out;
}

std::vector<DeliveryKey> DeliveryRouter::unposted(const std::vector<Delivery>& deliveries) const {
    std::vector<DeliveryKey> out = missed(deliveries);
    // Starts from missed(), so a key shown after its failed post is left out here as well.
    std::erase_if(out, [&](const DeliveryKey& k) { return !contains(unposted_, k); });
    return out;
}

void DeliveryRouter::show_card(BuddyHost& host, const std::string& label, const Delivery& d, settings::Theme theme,
                               bool wave) {
    // When the card does not open, nothing is recorded: the delivery still counts as unseen and a
    // later pass can try again.
    if (!host.open_card(label, d, theme, true)) return;
    insert(shown_, d.key);
    // The whole delivery is kept, not just its key, so route() can tell when the contents of an
    // open card have changed.
    last_shown_ = d;
    if (wave) host.send_to_pet(label, protocol::PetMessage{protocol::msg::Command{protocol::PetCommand::Wave}});
    // The card takes the place of the nudge icon, so the pet that carries one is told to drop it.
    clear_nudge(host);
}

void DeliveryRouter::hide_card(BuddyHost& host) {
    host.hide_card();
    last_shown_.reset();
}

void DeliveryRouter::clear_nudge(BuddyHost& host) {
    // The message goes out only if an icon was sent to this pet. Both fields are reset in any
    // case, so the next set_nudges() picks a pet afresh.
    if (nudge_pet_ && nudge_icon_) host.send_to_pet(*nudge_pet_, protocol::PetMessage{protocol::msg::Nudge{std::nullopt}});
    nudge_pet_.reset();
    nudge_icon_.reset();
}

void DeliveryRouter::make_nudge_pet(const std::string& label) {
    // The card's owner takes the nudge over; an earlier nudge pet keeps its
    // icon only until the next send, so tell it now.
    nudge_pet_ = label;
    // With no icon on record, the set_nudges() call that follows differs from it and sends at once
    // instead of waiting for the resend time.
    nudge_icon_.reset();
}

void DeliveryRouter::set_nudges(BuddyHost& host, std::optional<NudgeIcon> icon, const std::vector<VisiblePet>& pets) {
    if (!icon) {
        clear_nudge(host);
        return;
    }
    // Pets in the top lane carry no nudge. One that moves there, or is no longer out, loses its
    // role below and another is picked.
    std::vector<VisiblePet> candidates;
    for (const VisiblePet& p : pets)
        if (p.lane != settings::Lane::Top) candidates.push_back(p);
    if (nudge_pet_ && !has_label(candidates, *nudge_pet_)) clear_nudge(host);
    if (!nudge_pet_) {
        nudge_pet_ = pick_card_pet(candidates, host.cursor());
        nudge_icon_.reset();
    }
    if (!nudge_pet_) return;
    const Mono now = host.mono();
    // Sent when the icon changes and otherwise repeated every 20 seconds, so passes in between
    // stay silent.
    if (nudge_icon_ != icon || !nudge_sent_at_ || now - *nudge_sent_at_ >= kNudgeResend) {
        host.send_to_pet(*nudge_pet_, protocol::PetMessage{protocol::msg::Nudge{icon}});
        nudge_icon_ = icon;
        nudge_sent_at_ = now;
    }
}

void DeliveryRouter::announce(BuddyHost& host, const std::vector<Delivery>& list, bool own_timer_sound) {
    if (list.empty()) return;
    LOG_INFO("purrlocke_lib::buddy::deliver", "no pet out to say it: notifying ({} waiting)", list.size());
    const Announcement a = announcement_for(list);
    const bool timer = std::any_of(list.begin(), list.end(), [](const Delivery& d) { return d.key.kind == "timer"; });
    // One timer in the list is enough to silence the whole notification: with own_timer_sound set,
    // a timer and a reminder posted together make no server sound.
    auto posted = host.notify(a.title, a.body, !(timer && own_timer_sound));
    if (posted.ok()) {
        notify_failure_.reset();
    } else {
        if (notify_failure_ != posted.error().message) {
            // Without a notification server every announcement fails alike:
            // the reason is told once, until a post succeeds or it changes.
            LOG_WARN("purrlocke_lib::buddy::deliver", "could not post a notification: {}", posted.error().message);
            notify_failure_ = posted.error().message;
        }
        // Small desktops often run no notification server: what fell due
        // must still reach the screen.
        if (show_in_manager(host, list)) return;
    }
    // Reached after a successful post, or when neither the post nor the manager worked. Both count
    // as notified, so the next pass does not repeat them; unposted_ keeps the failures apart, and
    // a later successful post clears them.
    for (const Delivery& d : list) {
        insert(notified_, d.key);
        if (posted.ok()) std::erase(unposted_, d.key);
        else insert(unposted_, d.key);
    }
}

bool DeliveryRouter::show_in_manager(BuddyHost& host, const std::vector<Delivery>& list) {
    if (list.empty() || !host.show_today()) return false;
    LOG_INFO("purrlocke_lib::buddy::deliver", "the manager opens on Today to show it ({} waiting)", list.size());
    // Seen there, as on a card: not announced again, and not missed.
    for (const Delivery& d : list) {
        insert(shown_, d.key);
        std::erase(unposted_, d.key);
    }
    return true;
}

void DeliveryRouter::route(BuddyHost& host, const RouteInput& in) {
    // in.deliveries has no null check, so the caller must set it; an empty list is fine.
    const std::vector<Delivery>& waiting = *in.deliveries;
    if (!nudge_sent_at_) nudge_sent_at_ = in.started;
    const std::optional<NudgeIcon> first_icon =
        waiting.empty() ? std::nullopt : std::optional<NudgeIcon>(waiting.front().icon);
    const bool card = host.has_card();

    // 1-2. Forget what no longer waits; see who is out.
    retain(shown_, waiting);
    retain(notified_, waiting);
    retain(unposted_, waiting);
    const std::vector<VisiblePet> pets = host.visible_pets();

    // News for a notification: neither shown nor announced before. This keeps repeated passes from
    // posting the same delivery again.
    auto unnotified = [&] {
        std::vector<Delivery> out;
        for (const Delivery& d : waiting)
            if (!is_shown(d.key) && !is_notified(d.key)) out.push_back(d);
        return out;
    };

    // 3. The user clicked a pet's nudge.
    if (!waiting.empty() && in.mail.target && has_label(pets, *in.mail.target)) {
        if (card) {
            show_card(host, *in.mail.target, waiting.front(), in.theme, false);
        } else {
            // Seam (card): until the card window exists, the click says it
            // all in one notification.
            announce(host, waiting, in.own_timer_sound);
        }
        return;
    }

    // 4-7. The card as it stands.
    const CardView cv = card ? host.card() : CardView{};
    const bool quiet_began = in.quiet && !in.was_quiet;
    if (cv.owner && cv.delivery && quiet_began) {
        hide_card(host);
        // Forgetting the key makes the delivery unseen again, so it can pop up once quiet time
        // ends. Until then the owner carries the icon.
        std::erase(shown_, *cv.delivery);
        make_nudge_pet(*cv.owner);
        set_nudges(host, first_icon, pets);
        return;
    }
    if (cv.owner && !cv.delivery) return;  // the hover card: leave it alone
    if (cv.owner && cv.delivery) {
        const std::string owner = *cv.owner;
        const DeliveryKey k = *cv.delivery;
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const Delivery& d) { return d.key == k; });
        // The owner is no longer out, so the card goes too. The later steps still run in this pass
        // and can give the nudge to another pet.
        if (!has_label(pets, owner)) {
            hide_card(host);
        } else if (it != waiting.end()) {
            // Closed by the user or open for 120 seconds. Everything waiting is marked as shown,
            // otherwise step 11 would open a card for the next delivery straight away.
            if (in.mail.close || host.mono() - cv.shown_at >= kCardShowing) {
                hide_card(host);
                for (const Delivery& d : waiting) insert(shown_, d.key);
                make_nudge_pet(owner);
                set_nudges(host, first_icon, pets);
            } else if (last_shown_ && *last_shown_ == *it) {
                host.follow_card();
                return;
            } else {
                host.open_card(owner, *it, in.theme, false);
                last_shown_ = *it;
                return;
            }
        } else {
            // The card's delivery no longer waits. The next unseen one takes its place; after an
            // action even a seen one may, so the user can work through the list on one card.
            const Delivery* next = nullptr;
            for (const Delivery& d : waiting)
                if (!is_shown(d.key)) {
                    next = &d;
                    break;
                }
            if (!next && in.mail.after_action && !waiting.empty()) next = &waiting.front();
            if (next) {
                show_card(host, owner, *next, in.theme, false);
                return;
            }
            hide_card(host);
        }
    }

    // 8. "Show what's waiting".
    if (in.mail.show) {
        if (!waiting.empty()) {
            auto pet = card ? pick_card_pet(pets, host.cursor()) : std::nullopt;
            if (pet) {
                // With no card window, a request is answered by a notification even in quiet time
                // as long as a pet is out. Otherwise quiet time leads to the manager below.
                show_card(host, *pet, waiting.front(), in.theme, true);
            } else if (!in.quiet || (!card && !pets.empty())) {
                // Asked for: everything new, or all of it again when nothing is.
                std::vector<Delivery> list = unnotified();
                announce(host, list.empty() ? waiting : list, in.own_timer_sound);
            } else {
                // Quiet time posts nothing, but the request still gets an answer.
                show_in_manager(host, waiting);
            }
            return;
        }
        if (in.quiet) {
            set_nudges(host, std::nullopt, pets);
            return;
        }
    }

    // 9. Quiet: only the nudge icon.
    if (in.quiet) {
        set_nudges(host, first_icon, pets);
        return;
    }

    // 10. Nothing pops up right after start-up.
    if (host.mono() - in.started < kStartQuiet) return;

    // 11. Something new: the card at the nearest pet, else a notification.
    const bool any_unseen =
        std::any_of(waiting.begin(), waiting.end(), [&](const Delivery& d) { return !is_shown(d.key); });
    if (any_unseen) {
        auto pet = card ? pick_card_pet(pets, host.cursor()) : std::nullopt;
        if (pet) {
            for (const Delivery& d : waiting)
                if (!is_shown(d.key)) {
                    show_card(host, *pet, d, in.theme, true);
                    break;
                }
            return;
        }
        // The list is empty when all unseen deliveries were announced before, and announce() then
        // does nothing. They stay unseen, so a card can still show them once a pet is out.
        announce(host, unnotified(), in.own_timer_sound);
    }

    // 12. The nudge icon follows the first waiting delivery.
    set_nudges(host, first_icon, pets);
}

}  // namespace buddy

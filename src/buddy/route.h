// Where the waiting deliveries go: the card beside a pet, a nudge icon on a
// pet, or a desktop notification, remembering what was shown or announced
// so nothing pops up twice.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "buddy/deliver.h"
#include "buddy/host.h"
#include "settings/settings.h"
#include "state/buddy.h"

namespace buddy {

// The pet nearest the cursor, bottom lane first, then by label.
std::optional<std::string> pick_card_pet(const std::vector<VisiblePet>& pets, std::optional<shell::Point> cursor);

// The notification for deliveries announced together: title and body.
struct Announcement {
    std::string title;
    std::string body;
};
Announcement announcement_for(const std::vector<Delivery>& deliveries);

struct RouteInput {
    const std::vector<Delivery>* deliveries = nullptr;
    state::BuddyMailbox::Requests mail;
    bool quiet = false;       // do-not-disturb or a quiet call, this pass
    bool was_quiet = false;   // the same, previous pass
    settings::Theme theme = settings::Theme::System;
    Mono started{};           // when the buddy thread started
    // The program rings a finished timer itself: a notification about a
    // timer then asks the server for no sound of its own.
    bool own_timer_sound = false;
};

class DeliveryRouter {
public:
    void route(BuddyHost& host, const RouteInput& in);

    // Waiting deliveries announced by notification and never shown.
    std::vector<DeliveryKey> missed(const std::vector<Delivery>& deliveries) const;
    // Those of them whose last notification could not be posted and that no
    // manager could show either: nobody saw them on the desktop.
    std::vector<DeliveryKey> unposted(const std::vector<Delivery>& deliveries) const;

    const std::optional<std::string>& nudge_pet() const { return nudge_pet_; }

private:
    bool is_shown(const DeliveryKey& k) const;
    bool is_notified(const DeliveryKey& k) const;
    void show_card(BuddyHost& host, const std::string& label, const Delivery& d, settings::Theme theme, bool wave);
    void hide_card(BuddyHost& host);
    void set_nudges(BuddyHost& host, std::optional<NudgeIcon> icon, const std::vector<VisiblePet>& pets);
    void clear_nudge(BuddyHost& host);
    void announce(BuddyHost& host, const std::vector<Delivery>& list, bool own_timer_sound);
    bool show_in_manager(BuddyHost& host, const std::vector<Delivery>& list);
    void make_nudge_pet(const std::string& label);

    std::vector<DeliveryKey> shown_;
    std::vector<DeliveryKey> notified_;
    std::vector<DeliveryKey> unposted_;  // announced, but the post failed
    std::optional<Delivery> last_shown_;
    std::optional<std::string> nudge_pet_;
    std::optional<NudgeIcon> nudge_icon_;
    std::optional<Mono> nudge_sent_at_;
    std::optional<std::string> notify_failure_;  // the reason last logged
};

}  // namespace buddy

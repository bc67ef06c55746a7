// The care parts of the application state: the care book (care.json) and
// the card window's state. The care subsystem owns their rules; this file
// holds the records and the file's reader and writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/json.h"
#include "shell/shell.h"
#include "state/buddy.h"

namespace state {

// One pet's needs: food, energy and fun 0..100, bond 0..150.
struct Needs {
    double food = 80;
    double energy = 85;
    double fun = 70;
    double bond = 0;
    bool asleep = false;
    bool operator==(const Needs&) const = default;
};
inline constexpr Needs kDefaultNeeds{};

using NeedsMap = std::map<std::string, Needs, std::less<>>;

struct CareBook {
    NeedsMap pets;
    std::uint64_t saved_at = 0;  // Unix seconds of the last save; 0 never
    bool operator==(const CareBook&) const = default;
};

json::Value needs_to_value(const Needs& needs);
// {"food":80.0,"energy":85.0,"fun":70.0,"bond":0.0,"asleep":false}
void write_needs_compact(std::string& out, const Needs& needs);
// Pet key to needs: the "care-changed" payload.
json::Value needs_map_value(const NeedsMap& map);

// care.json: {"pets": {...}, "savedAt": n}, or the positional array form.
base::Result<CareBook> read_care_book(std::string_view text);
std::string care_book_pretty(const CareBook& book);

// --- the card -----------------------------------------------------------------

struct CardRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const CardRect&) const = default;
};

// The card counts as hidden exactly when `owner` is none.
struct CardState {
    std::optional<std::string> owner;  // label of the pet window it belongs to
    std::optional<DeliveryKey> delivery;
    std::chrono::steady_clock::time_point shown_at{};
    std::optional<std::chrono::steady_clock::time_point> left_at;
    CardRect rect;
    CardRect pet_frame;
    // The pet window whose context menu is up: no hover card opens meanwhile.
    std::optional<std::string> menu_at;
    // Pets whose hover card was turned down while a menu or a delivery held
    // the card. Their pages wait for an answer before asking again, so each
    // hears that it has no card once the card is free.
    std::set<std::string> turned_down;
};

// The last `show` or `nudge` message sent to the card page, kept as its JSON
// object so it can be re-sent after a reposition.
struct CardMessage {
    json::Value body = json::Value::object();
};

}  // namespace state

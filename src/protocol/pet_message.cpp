/*
 * Turns pet messages and their parts into compact JSON text, appended piece by piece to one
 * string. A message becomes a single object whose first member is its type word, followed by the
 * fields that the overload for its variant alternative writes. The field writers share the member
 * opener, which places commas by looking at the end of the text so far, so they must be called
 * inside an open object. The public field writers let other code put the same members into objects
 * of its own.
 */
#include "protocol/pet_message.h"

#include "json/json.h"
#include "state/instance.h"

namespace protocol {

namespace {

// Opens a member: a comma unless an object has just been opened.
void key(std::string& out, std::string_view name) {
    // After "{" no comma is needed; after {"type":"quiet" one is. A string value that ends in a
    // brace does not confuse this, because its closing quote comes last.
    if (!out.empty() && out.back() != '{') out += ',';
    json::append_string(out, name);
    out += ':';
}

void bool_value(std::string& out, bool b) { out += b ? "true" : "false"; }

void number_field(std::string& out, std::string_view name, double d) {
    key(out, name);
    json::append_number(out, d);
}

void bool_field(std::string& out, std::string_view name, bool b) {
    key(out, name);
    bool_value(out, b);
}

// Written as integer digits without passing through a double, so large 64-bit counts keep their
// exact value.
void unsigned_field(std::string& out, std::string_view name, std::uint64_t n) {
    key(out, name);
    out += std::to_string(n);
}

void word_field(std::string& out, std::string_view name, std::string_view word) {
    key(out, name);
    json::append_string(out, word);
}

void write_pen(std::string& out, const PenRect& pen) {
    out += '{';
    number_field(out, "x", pen.x);
    number_field(out, "y", pen.y);
    number_field(out, "w", pen.w);
    number_field(out, "h", pen.h);
    out += '}';
}

// Only eating carries a second member, the food; the other kinds are told apart by "kind" alone.
void write_care_event(std::string& out, const CareEvent& event) {
    out += '{';
    switch (event.kind) {
        case CareEvent::Kind::Eat:
            word_field(out, "kind", "eat");
            word_field(out, "food", food_name(event.food));
            break;
        case CareEvent::Kind::Play: word_field(out, "kind", "play"); break;
        case CareEvent::Kind::Refuse: word_field(out, "kind", "refuse"); break;
    }
    out += '}';
}

// One overload for each alternative of the message variant; std::visit picks it by type, so a new
// alternative without one does not compile.
void write_fields(std::string& out, const msg::Cursor& m) {
    number_field(out, "x", m.x);
    number_field(out, "y", m.y);
}
// Nothing to add: the message is just {"type":"cursorLeave"}.
void write_fields(std::string&, const msg::CursorLeave&) {}
void write_fields(std::string& out, const msg::Settings& m) {
    key(out, "settings");
    // Already JSON text, so it goes in raw; quoting it would turn the settings object into a
    // string.
    out += m.settings_json;
}
void write_fields(std::string& out, const msg::Displays& m) { write_displays_field(out, m.displays); }
void write_fields(std::string& out, const msg::SetScale& m) { number_field(out, "scale", m.scale); }
void write_fields(std::string& out, const msg::SetLane& m) { state::write_lane_field(out, m.lane); }
void write_fields(std::string& out, const msg::Needs& m) { write_needs_field(out, m.needs); }
void write_fields(std::string& out, const msg::Care& m) {
    key(out, "event");
    write_care_event(out, m.event);
}
void write_fields(std::string& out, const msg::Attention& m) { bool_field(out, "on", m.on); }
void write_fields(std::string& out, const msg::Hat& m) {
    key(out, "hat");
    // No hat is written as an explicit null instead of leaving the member out, so the two cases
    // look different from a missing field.
    if (m.hat) {
        json::append_string(out, *m.hat);
    } else {
        out += "null";
    }
}
void write_fields(std::string& out, const msg::Treasure& m) { number_field(out, "amount", m.amount); }
void write_fields(std::string& out, const msg::Cheer& m) {
    key(out, "text");
    json::append_string(out, m.text);
}
void write_fields(std::string& out, const msg::Nudge& m) {
    key(out, "icon");
    // As with the hat, the member is present even without an icon.
    if (m.icon) {
        write_delivery_icon(out, *m.icon);
    } else {
        out += "null";
    }
}
void write_fields(std::string& out, const msg::Quiet& m) { bool_field(out, "on", m.on); }
void write_fields(std::string& out, const msg::Pen& m) { write_pen_field(out, m.pen); }
void write_fields(std::string& out, const msg::Stay& m) { bool_field(out, "stay", m.stay); }
void write_fields(std::string& out, const msg::Command& m) { word_field(out, "command", pet_command_name(m.command)); }
void write_fields(std::string& out, const msg::Reload& m) { write_pet_field(out, m.pet); }
void write_fields(std::string& out, const msg::Paused& m) { bool_field(out, "paused", m.paused); }
void write_fields(std::string& out, const msg::Hidden& m) { bool_field(out, "hidden", m.hidden); }
void write_fields(std::string& out, const msg::Saver& m) { bool_field(out, "on", m.on); }
void write_fields(std::string& out, const msg::Walk& m) {
    unsigned_field(out, "leg", m.leg);
    write_walk_state_field(out, m.state);
    write_walk_end_field(out, m.end);
}

// Indexed by the variant's index, so the words must stand in the same order as the alternatives of
// PetMessage. Add, remove or move both together.
constexpr std::string_view kTypes[] = {
    "cursor", "cursorLeave", "settings", "displays", "setScale", "setLane", "needs", "care",
    "attention", "hat", "treasure", "cheer", "nudge", "quiet", "pen", "stay",
    "command", "reload", "paused", "hidden", "saver", "walk",
};
// Catches a missing or extra word, but not two words in the wrong order.
static_assert(std::size(kTypes) == std::variant_size_v<PetMessage>);

}  // namespace

std::string_view food_name(Food food) {
    switch (food) {
        case Food::Snack: return "snack";
        case Food::Meal: return "meal";
        case Food::Treat: return "treat";
    }
    // Reached only by a value outside the enumerators, such as a bad cast; it still gives a word
    // from the list above.
    return "snack";
}

std::string_view pet_command_name(PetCommand command) {
    switch (command) {
        case PetCommand::Wave: return "wave";
        case PetCommand::Jump: return "jump";
        case PetCommand::Sleep: return "sleep";
        case PetCommand::Wake: return "wake";
        case PetCommand::Bedtime: return "bedtime";
    }
    // Same fallback as for food: an out-of-range value gives a valid command word.
    return "wave";
}

std::string_view delivery_icon_name(DeliveryIcon icon) {
    switch (icon) {
        case DeliveryIcon::Bell: return "bell";
        case DeliveryIcon::Drop: return "drop";
        case DeliveryIcon::Sun: return "sun";
        case DeliveryIcon::Moon: return "moon";
        case DeliveryIcon::Tomato: return "tomato";
        case DeliveryIcon::Hourglass: return "hourglass";
        case DeliveryIcon::Coffee: return "coffee";
    }
    return "bell";
}

// Anything other than Arrived is reported as "wall".
std::string_view walk_end_name(WalkEnd end) { return end == WalkEnd::Arrived ? "arrived" : "wall"; }

std::string_view message_type(const PetMessage& message) { return kTypes[message.index()]; }

// The settings are serialized here, once; the message then holds text and no longer depends on the
// settings object.
PetMessage settings_message(const settings::Settings& s) {
    msg::Settings m;
    settings::write_settings_compact(m.settings_json, s);
    return m;
}

// A Quiet message with on set becomes {"type":"quiet","on":true}: the type goes in first, then the
// fields, each adding its own comma.
std::string write_pet_message_text(const PetMessage& message) {
    std::string out;
    // A starting size that spares small messages repeated growth, not a limit; longer text still
    // fits.
    out.reserve(128);
    out += '{';
    word_field(out, "type", message_type(message));
    std::visit([&](const auto& m) { write_fields(out, m); }, message);
    out += '}';
    return out;
}

void write_pet_message(const shell::ChannelPtr& channel, const PetMessage& message) {
    // A null channel is accepted and nothing is written.
    if (!channel) return;
    // The outcome is not examined: a page that has gone away just misses it.
    (void)channel->send(write_pet_message_text(message));
}

// Gives the same member as the settings message, but writes straight into the output without a
// string in between.
void write_settings_field(std::string& out, const settings::Settings& s) {
    key(out, "settings");
    settings::write_settings_compact(out, s);
}

// Writes a bare object without a member name, so it can serve as an array element.
void write_display_info(std::string& out, const DisplayInfo& d) {
    out += '{';
    number_field(out, "x", d.x);
    number_field(out, "y", d.y);
    number_field(out, "w", d.w);
    number_field(out, "h", d.h);
    number_field(out, "wx", d.wx);
    number_field(out, "wy", d.wy);
    number_field(out, "ww", d.ww);
    number_field(out, "wh", d.wh);
    number_field(out, "scale", d.scale);
    out += '}';
}

void write_displays_field(std::string& out, const std::vector<DisplayInfo>& displays) {
    key(out, "displays");
    out += '[';
    for (std::size_t i = 0; i < displays.size(); ++i) {
        // Array elements have no key to place their commas, so the loop does it by index. An empty
        // list gives [].
        if (i > 0) out += ',';
        write_display_info(out, displays[i]);
    }
    out += ']';
}

// Absent needs become null, so the member is there in both cases.
void write_needs_field(std::string& out, const std::optional<Needs>& needs) {
    key(out, "needs");
    if (needs) {
        state::write_needs_compact(out, *needs);
    } else {
        out += "null";
    }
}

void write_pen_field(std::string& out, const std::optional<PenRect>& pen) {
    key(out, "pen");
    if (pen) {
        write_pen(out, *pen);
    } else {
        out += "null";
    }
}

void write_pet_field(std::string& out, const library::PetView& pet) {
    key(out, "pet");
    library::write_pet_view(out, pet);
}

// The state is an object of its own inside the message; its opening brace also keeps the first
// inner member free of a comma.
void write_walk_state_field(std::string& out, const WalkState& s) {
    key(out, "state");
    out += '{';
    number_field(out, "ax", s.ax);
    number_field(out, "speed", s.speed);
    number_field(out, "stride", s.stride);
    unsigned_field(out, "frame", s.frame);
    number_field(out, "frameTime", s.frame_time);
    unsigned_field(out, "loops", s.loops);
    number_field(out, "modeTime", s.mode_time);
    out += '}';
}

// The member is null when no end is given; Arrived gives "end":"arrived".
void write_walk_end_field(std::string& out, const std::optional<WalkEnd>& end) {
    key(out, "end");
    if (end) {
        json::append_string(out, walk_end_name(*end));
    } else {
        out += "null";
    }
}

// The byte widens to a 64-bit number on the way, so 65 is written as the digits 65 and not as the
// letter A.
void write_int_field(std::string& out, std::string_view name, std::uint8_t value) { unsigned_field(out, name, value); }

// Writes only the quoted word; the caller opens the member first, as the nudge message does with
// "icon".
void write_delivery_icon(std::string& out, DeliveryIcon icon) { json::append_string(out, delivery_icon_name(icon)); }

}  // namespace protocol

// The typed messages the back end pushes to a pet page over its channel.
// Messages go one way only; the page reports back through its commands.
//
// Every message is one compact JSON object: "type" first, then the
// variant's fields in declaration order, absent optional values as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "library/pet_library.h"
#include "settings/lane.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "state/care.h"
#include "state/displays.h"

namespace protocol {

// Displays, needs and the pen rectangle are the application state's own
// records.
using DisplayInfo = state::DisplayInfo;
using Needs = state::Needs;
using PenRect = shell::Rect;

enum class Food : std::uint8_t { Snack, Meal, Treat };

struct CareEvent {
    enum class Kind : std::uint8_t { Eat, Play, Refuse };
    Kind kind = Kind::Play;
    Food food = Food::Snack;  // Eat only
};

enum class PetCommand : std::uint8_t { Wave, Jump, Sleep, Wake, Bedtime };
enum class DeliveryIcon : std::uint8_t { Bell, Drop, Sun, Moon, Tomato, Hourglass, Coffee };
enum class WalkEnd : std::uint8_t { Arrived, Wall };

// The state of a walk leg, as the page itself reports it.
struct WalkState {
    double ax = 0, speed = 0, stride = 0;
    std::uint32_t frame = 0;
    double frame_time = 0;
    std::uint32_t loops = 0;
    double mode_time = 0;
};

std::string_view food_name(Food food);
std::string_view pet_command_name(PetCommand command);
std::string_view delivery_icon_name(DeliveryIcon icon);
std::string_view walk_end_name(WalkEnd end);

// The variants, in protocol order; each struct's fields are the message's
// fields in written order.
namespace msg {
struct Cursor { double x = 0, y = 0; };
struct CursorLeave {};
// The whole settings record, already written compactly (settings_message()).
struct Settings { std::string settings_json; };
struct Displays { std::vector<DisplayInfo> displays; };
struct SetScale { double scale = 0; };
struct SetLane { settings::Lane lane = settings::Lane::Bottom; };
struct Needs { std::optional<protocol::Needs> needs; };
struct Care { CareEvent event; };
struct Attention { bool on = false; };
struct Hat { std::optional<std::string> hat; };
struct Treasure { double amount = 0; };
struct Cheer { std::string text; };
struct Nudge { std::optional<DeliveryIcon> icon; };
struct Quiet { bool on = false; };
struct Pen { std::optional<PenRect> pen; };
struct Stay { bool stay = false; };
struct Command { PetCommand command = PetCommand::Wave; };
struct Reload { library::PetView pet; };
struct Paused { bool paused = false; };
struct Hidden { bool hidden = false; };
struct Saver { bool on = false; };
struct Walk {
    std::uint32_t leg = 0;
    WalkState state;
    std::optional<WalkEnd> end;
};
}  // namespace msg

using PetMessage = std::variant<msg::Cursor, msg::CursorLeave, msg::Settings, msg::Displays, msg::SetScale,
                                msg::SetLane, msg::Needs, msg::Care, msg::Attention, msg::Hat, msg::Treasure,
                                msg::Cheer, msg::Nudge, msg::Quiet, msg::Pen, msg::Stay, msg::Command,
                                msg::Reload, msg::Paused, msg::Hidden, msg::Saver, msg::Walk>;

// The "type" tag of a message.
std::string_view message_type(const PetMessage& message);

// A `settings` message carrying `s`, written once for every recipient.
PetMessage settings_message(const settings::Settings& s);

// The compact JSON text of `message`.
std::string write_pet_message_text(const PetMessage& message);

// Writes `message` and pushes it onto `channel`. With no channel (the page
// has not handed one over yet) nothing is written or sent. A failed push
// (the page has gone) is dropped: nobody is told.
void write_pet_message(const shell::ChannelPtr& channel, const PetMessage& message);

// --- field writers shared with the pet_init reply, the snapshot and the
// card messages. Each appends a comma unless `out` has just opened an
// object, then the quoted key, a colon and the value.

void write_settings_field(std::string& out, const settings::Settings& s);
void write_displays_field(std::string& out, const std::vector<DisplayInfo>& displays);
void write_needs_field(std::string& out, const std::optional<Needs>& needs);
void write_pen_field(std::string& out, const std::optional<PenRect>& pen);
void write_pet_field(std::string& out, const library::PetView& pet);
void write_walk_state_field(std::string& out, const WalkState& state);
void write_walk_end_field(std::string& out, const std::optional<WalkEnd>& end);
// An unsigned 8-bit integer under `key`.
void write_int_field(std::string& out, std::string_view key, std::uint8_t value);

// Value-only writers.
void write_display_info(std::string& out, const DisplayInfo& display);
void write_delivery_icon(std::string& out, DeliveryIcon icon);

}  // namespace protocol

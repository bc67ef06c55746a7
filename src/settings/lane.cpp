/*
 * Converts a lane to its settings text and back; reading rejects other spellings with an error
 * that quotes the name.
 */
#include "settings/lane.h"

#include <string>

namespace settings {

std::string_view lane_name(Lane lane) { return lane == Lane::Top ? "top" : "bottom"; }

base::Result<Lane> read_lane(std::string_view name) {
    if (name == "bottom") return Lane::Bottom;
    if (name == "top") return Lane::Top;
    return base::fail("unknown lane \"" + std::string(name) + "\", expected bottom or top");
}

}  // namespace settings

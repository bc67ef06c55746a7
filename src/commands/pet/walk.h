// The pet page's walk hand-over commands. Pets walk in their own pages on
// this platform: the back end decodes a walk leg in full but never drives
// one, and no walk progress is ever sent.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command.h"
#include "protocol/pet_message.h"

namespace commands::pet {

// One leg of a walk as the page would hand it over. Field order is the
// order of the positional (array) form.
struct WalkLeg {
    std::uint32_t id = 0;
    protocol::WalkState state;
    double target = 0;
    double dir = 0;
    double top = 0;
    std::uint32_t frames = 0;
    bool animated = false;
    double per_frame = 0;
    std::optional<std::vector<double>> delays;
    double row_ms = 0;
    double left = 0, right = 0;
    double ext_left = 0, ext_right = 0;
    double half_w = 0;
    double y = 0;
};

// Reads a WalkLeg from an object (unknown keys skipped; `delays` may be
// null or absent) or from an array of its 16 values; the nested state
// likewise (7 values). Whole numbers are accepted for every float field; the
// counters take only whole numbers from 0 to 4294967295.
base::Result<WalkLeg> read_walk_leg(const json::Value& value);
// The same, for the command table's argument decoder.
base::Result<std::any> decode_walk_leg(const json::Value& value);

// Always refused once the leg decoded: "pets walk in their own pages here".
Answer pet_walk(CommandContext& context);
// Answers null; there is never a walk to stop.
Answer pet_walk_stop(CommandContext& context);

}  // namespace commands::pet

/*
 * Decides what one watcher step does without taking a lock, touching a window or reading the
 * clock: facts come in as arguments and decisions go out in TickResult. Only `memory` is changed,
 * carrying the last position and the time of the last movement to the next call. The caller passes
 * in the old near flags and has to store the new ones.
 */
#include "cursor/tick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cursor {

double distance_to_frame(const shell::Rect& frame, shell::Point p) {
    // The gap to the nearer edge, or 0 between the edges: with x 10 and width 100, a point at 130
    // gives max(-120, 20, 0) = 20.
    double dx = std::max({frame.x - p.x, p.x - (frame.x + frame.w), 0.0});
    double dy = std::max({frame.y - p.y, p.y - (frame.y + frame.h), 0.0});
    return std::sqrt(dx * dx + dy * dy);
}

milliseconds sleep_after(double nearest, bool card_open, bool energy_saver, Clock::duration since_move) {
    milliseconds sleep = since_move >= kRestAfter ? kRestingSleep : kMovingSleep;
    if (nearest <= kNearDistance || card_open) sleep = kNearSleep;
    return energy_saver ? sleep * 2 : sleep;
}

TickResult tick(Memory& memory, const std::vector<PetFrame>& pets, std::optional<shell::Point> cursor, Flags flags,
                Clock::time_point now) {
    TickResult result;
    result.nearest = std::numeric_limits<double>::max();
    if (pets.empty()) {
        result.wait_for_wake = true;
        return result;
    }
    if (!cursor) {
        result.sleep = kNoCursorSleep;
        return result;
    }
    // Exact comparison: any change, however small, is a movement.
    if (!memory.last_cursor || memory.last_cursor->x != cursor->x || memory.last_cursor->y != cursor->y) {
        memory.last_move = now;
        memory.last_cursor = *cursor;
        result.moved = true;
    }
    result.pets.reserve(pets.size());
    for (const PetFrame& pet : pets) {
        PetOutcome out{.label = pet.label};
        // Infinity is beyond any finite reach, so hiding the pets makes each one that was near
        // send CursorLeave.
        out.distance = flags.hidden ? std::numeric_limits<double>::infinity() : distance_to_frame(pet.frame, *cursor);
        double reach = kReachFactor * std::max(pet.frame.w, pet.frame.h);
        out.near = out.distance <= reach;
        // A resting cursor is still sent once to a pet that has just come within reach; after that
        // only movement sends it.
        if (out.near && (result.moved || !pet.was_near)) {
            out.send = Send::Cursor;
        } else if (!out.near && pet.was_near) {
            out.send = Send::CursorLeave;
        }
        result.nearest = std::min(result.nearest, out.distance);
        result.pets.push_back(std::move(out));
    }
    result.sleep = sleep_after(result.nearest, flags.card_open, flags.energy_saver, now - memory.last_move);
    return result;
}

}  // namespace cursor

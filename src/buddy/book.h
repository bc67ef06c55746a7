// The buddy book's day: closing a buddy day into the history, the record of
// a day, and the routine rules the deliveries and the view share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "buddy/clock.h"
#include "settings/settings.h"
#include "state/buddy.h"

namespace buddy {

inline constexpr std::size_t kMaxHistory = 400;

// Starts a new buddy day when the clock's day is later than the book's (an
// empty day always rolls; a clock that went back never does): the closed
// day becomes a history record and the daily fields start fresh.
void roll_buddy_day(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock);

// The record of the book's day at `now`, counting the focus round in
// progress.
state::DayRecord make_day_record(const state::BuddyBook& book, const settings::Settings& settings, std::uint64_t now);

// Each configured step with whether today's done list holds exactly its text.
std::vector<std::pair<std::string, bool>> routine_step_marks(const std::vector<std::string>& steps,
                                                             const std::vector<std::string>& done);

// Minutes since 04:00 of a minute of the day (taken mod 1440).
std::uint32_t minutes_into_buddy_day(std::uint32_t minute);

// The routine is due: enabled, not finished, not snoozed, and the clock is
// within three hours of its time (never past the end of the buddy day).
bool routine_due(const settings::RoutineConfig& config, const state::RoutineDay& day, const BuddyClock& clock);

}  // namespace buddy

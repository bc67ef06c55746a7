// The rules of the buddy actions: what each action does to the buddy book.
// Every rule works on the locked book with one clock reading; a rule that
// refuses answers one sentence and has changed nothing. Rules that
// celebrate append a pet command to `reactions`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "buddy/action.h"
#include "buddy/clock.h"
#include "protocol/pet_message.h"
#include "settings/settings.h"
#include "state/buddy.h"

namespace buddy {

inline constexpr std::size_t kMaxReminders = 50;
inline constexpr std::size_t kMaxDrinks = 200;
inline constexpr std::uint32_t kMaxDrinkMl = 5000;
inline constexpr std::size_t kMaxTimers = 10;
inline constexpr std::uint32_t kMaxTimerSecs = 86400;
inline constexpr std::size_t kMaxLaps = 99;
inline constexpr std::size_t kMaxTodos = 50;
inline constexpr std::size_t kTodoTextLimit = 120;

using Reactions = std::vector<protocol::PetMessage>;

// What one rule gets besides the action.
struct RuleContext {
    state::BuddyBook& book;
    const settings::Settings& settings;
    const BuddyClock& clock;
    Reactions& reactions;
};

// Runs the action's rule on the book (no day roll, no flush).
base::Status apply_rule(RuleContext& ctx, const BuddyAction& action);

// The whole change one action makes to the book: the day roll, the rule
// and, when it succeeds, the focus time brought up to now and credited.
base::Status change_buddy_book(state::BuddyBook& book, const settings::Settings& settings, const BuddyClock& clock,
                               const BuddyAction& action, Reactions& reactions);

// The identifier after `counter` (0 is never given out).
std::uint32_t next_identifier(std::uint32_t counter);

// Brings the focus time up to the context's clock and credits it to the
// linked task (shared by the task and focus rules).
void count_and_credit(RuleContext& ctx);

// The shared timer rule of timerStart and breakTake: the new timer's id.
base::Result<std::uint32_t> add_timer(state::BuddyBook& book, std::uint32_t secs, const std::string& label,
                                      std::uint64_t now);

enum class TodoChange { BecameDone, BecameOpen, Unchanged };
TodoChange set_todo_done(std::vector<state::Todo>& todos, std::uint32_t id, bool done, std::uint64_t now);
void finish_task(state::BuddyBook& book, std::uint32_t id);
void unfinish_task(state::BuddyBook& book, std::uint32_t id);
void forget_finished_task(std::uint32_t& count, std::vector<state::Todo>& list, std::optional<std::uint32_t> id);

// One rule per action. Reminders, water, breaks and routines are in
// rules_day.cpp, focus rounds in rules_focus.cpp, timers and the stopwatch
// in rules_time.cpp, tasks in rules_tasks.cpp, close in rules.cpp.
base::Status rule(RuleContext& ctx, const act::AddReminder& a);
base::Status rule(RuleContext& ctx, const act::DoneReminder& a);
base::Status rule(RuleContext& ctx, const act::SnoozeReminder& a);
base::Status rule(RuleContext& ctx, const act::Drink& a);
base::Status rule(RuleContext& ctx, const act::RemoveDrink& a);
base::Status rule(RuleContext& ctx, const act::WaterLater& a);
base::Status rule(RuleContext& ctx, const act::BreakTake& a);
base::Status rule(RuleContext& ctx, const act::BreakLater& a);
base::Status rule(RuleContext& ctx, const act::CheckStep& a);
base::Status rule(RuleContext& ctx, const act::RoutineDone& a);
base::Status rule(RuleContext& ctx, const act::RoutineLater& a);
base::Status rule(RuleContext& ctx, const act::FocusStart& a);
base::Status rule(RuleContext& ctx, const act::FocusPause& a);
base::Status rule(RuleContext& ctx, const act::FocusResume& a);
base::Status rule(RuleContext& ctx, const act::FocusStop& a);
base::Status rule(RuleContext& ctx, const act::FocusExtend& a);
base::Status rule(RuleContext& ctx, const act::FocusDismiss& a);
base::Status rule(RuleContext& ctx, const act::FocusLink& a);
base::Status rule(RuleContext& ctx, const act::FocusOn& a);
base::Status rule(RuleContext& ctx, const act::FocusDone& a);
base::Status rule(RuleContext& ctx, const act::TimerStart& a);
base::Status rule(RuleContext& ctx, const act::TimerPause& a);
base::Status rule(RuleContext& ctx, const act::TimerResume& a);
base::Status rule(RuleContext& ctx, const act::TimerAdd& a);
base::Status rule(RuleContext& ctx, const act::TimerRestart& a);
base::Status rule(RuleContext& ctx, const act::TimerRemove& a);
base::Status rule(RuleContext& ctx, const act::StopwatchStart& a);
base::Status rule(RuleContext& ctx, const act::StopwatchPause& a);
base::Status rule(RuleContext& ctx, const act::StopwatchLap& a);
base::Status rule(RuleContext& ctx, const act::StopwatchReset& a);
base::Status rule(RuleContext& ctx, const act::TodoAdd& a);
base::Status rule(RuleContext& ctx, const act::TodoEdit& a);
base::Status rule(RuleContext& ctx, const act::TodoCheck& a);
base::Status rule(RuleContext& ctx, const act::TodoRemove& a);
base::Status rule(RuleContext& ctx, const act::TodoMove& a);
base::Status rule(RuleContext& ctx, const act::ForgetTask& a);
base::Status rule(RuleContext& ctx, const act::Close& a);

}  // namespace buddy

// The buddy's parts of the application state: the buddy book (buddy.json),
// the key of a delivery and the buddy thread's mailbox. The rules that
// change the book live in src/buddy; this is the data and its file form.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/json.h"

namespace state {

struct Drink {
    std::uint32_t id = 0;
    std::uint64_t at = 0;  // Unix seconds
    std::uint32_t ml = 0;
    bool operator==(const Drink&) const = default;
};

struct Reminder {
    std::uint32_t id = 0;
    std::string text;
    std::uint64_t due_at = 0;
    bool operator==(const Reminder&) const = default;
};

struct Todo {
    std::uint32_t id = 0;
    std::string text;
    bool done = false;
    std::uint64_t focus_secs = 0;
    std::uint32_t focus_rounds = 0;
    std::uint64_t done_at = 0;  // 0 while open
    bool operator==(const Todo&) const = default;
};

struct RoutineDay {
    std::vector<std::string> done;  // texts of the steps ticked today
    bool finished = false;
    bool greeted = false;
    std::uint64_t snooze_until = 0;
    bool operator==(const RoutineDay&) const = default;
};

struct Timer {
    std::uint32_t id = 0;
    std::string label;
    std::uint32_t secs = 0;
    std::optional<std::uint64_t> ends_at;  // set while running
    std::uint64_t left = 0;                // seconds left while paused
    bool done = false;
    bool running() const { return ends_at.has_value() && !done; }
    bool operator==(const Timer&) const = default;
};

struct Stopwatch {
    std::uint64_t elapsed_ms = 0;
    std::optional<std::uint64_t> since;  // Unix ms of the current run
    std::vector<std::uint64_t> laps;
    bool operator==(const Stopwatch&) const = default;
};

struct BreakBook {
    std::uint64_t since = 0;  // start of the current stretch at the computer
    std::uint64_t snooze_until = 0;
    bool operator==(const BreakBook&) const = default;
};

enum class FocusPhase : std::uint8_t { Focus, Break, LongBreak };
std::string_view focus_phase_name(FocusPhase phase);

struct FocusIdle {
    bool operator==(const FocusIdle&) const = default;
};
struct FocusRunning {
    FocusPhase phase = FocusPhase::Focus;
    std::uint64_t ends_at = 0;
    bool operator==(const FocusRunning&) const = default;
};
struct FocusPaused {
    FocusPhase phase = FocusPhase::Focus;
    std::uint64_t left = 0;
    bool operator==(const FocusPaused&) const = default;
};
using FocusState = std::variant<FocusIdle, FocusRunning, FocusPaused>;

struct BreakOver {
    bool operator==(const BreakOver&) const = default;
};
struct BreakStarted {
    bool long_break = false;
    bool operator==(const BreakStarted&) const = default;
};
using Prompt = std::variant<BreakStarted, BreakOver>;

struct PromptAt {
    Prompt prompt;
    std::uint64_t at = 0;
    bool operator==(const PromptAt&) const = default;
};

struct FocusBook {
    FocusState state = FocusIdle{};
    std::uint32_t rounds = 0;
    std::optional<PromptAt> prompt;
    std::uint64_t focused_secs = 0;
    std::uint64_t counted_to = 0;
    std::optional<std::uint32_t> todo;
    std::uint64_t todo_secs = 0;
    std::uint32_t todo_rounds = 0;

    const FocusRunning* running() const { return std::get_if<FocusRunning>(&state); }
    // A focus phase (not a break) is running.
    bool focus_running() const { return running() && running()->phase == FocusPhase::Focus; }
    bool idle() const { return std::holds_alternative<FocusIdle>(state); }
    bool operator==(const FocusBook&) const = default;
};

struct DayRecord {
    std::string day;
    std::uint32_t focus_rounds = 0;
    std::uint32_t focus_minutes = 0;
    std::uint32_t water_ml = 0;
    std::uint32_t water_goal_ml = 0;
    std::optional<bool> morning;
    std::optional<bool> evening;
    std::uint32_t reminders_done = 0;
    std::uint32_t tasks_done = 0;
    std::vector<Todo> tasks;
    bool operator==(const DayRecord&) const = default;
};

// Everything the buddy remembers; the content of buddy.json, whose keys
// follow the field order here.
struct BuddyBook {
    std::string day;  // the buddy day (YYYY-MM-DD) the daily fields belong to
    std::vector<Drink> drinks;
    std::uint32_t next_drink = 0;
    std::uint64_t water_base = 0;
    std::uint64_t water_snooze = 0;
    std::vector<Reminder> reminders;
    std::uint32_t next_id = 0;
    std::vector<Todo> todos;
    std::uint32_t next_todo = 0;
    RoutineDay morning;
    RoutineDay evening;
    FocusBook focus;
    std::vector<Timer> timers;
    std::uint32_t next_timer = 0;
    Stopwatch stopwatch;
    std::uint32_t reminders_done = 0;
    std::uint32_t tasks_done = 0;
    std::vector<Todo> finished;
    BreakBook breaks;
    std::vector<DayRecord> history;

    // Today's water: the drinks' amounts added in 32 bits.
    std::uint32_t drunk_ml() const;
    bool operator==(const BuddyBook&) const = default;
};

// buddy.json: an object (keys in any order, unknown keys skipped, a known
// key twice refused) or the positional array of the twenty fields.
base::Result<BuddyBook> read_buddy_book(std::string_view text);
std::string buddy_book_pretty(const BuddyBook& book);

// The JSON forms of the records, with every key in its written order and
// absent optional values as null.
json::Value drink_to_value(const Drink& d);
json::Value reminder_to_value(const Reminder& r);
json::Value todo_to_value(const Todo& t);
json::Value timer_to_value(const Timer& t);
json::Value stopwatch_to_value(const Stopwatch& s);
json::Value day_record_to_value(const DayRecord& r);
json::Value buddy_book_to_value(const BuddyBook& book);

// Identifies one delivery (a reminder, timer, water or routine prompt...).
// Two keys are the same delivery when their kinds match and, for timers and
// reminders, their ids too.
struct DeliveryKey {
    std::string kind;
    std::optional<std::uint32_t> id;
    bool operator==(const DeliveryKey&) const = default;
};

// {"kind":"reminder","id":3}; the id only for timers and reminders.
json::Value delivery_key_to_value(const DeliveryKey& key);

// What came due while no pet was out and went to the desktop as a
// notification instead, as the buddy thread last routed it. `unposted` are
// those of them whose notification could not be posted: nobody saw them.
struct MissedDeliveries {
    std::vector<DeliveryKey> keys;
    std::vector<DeliveryKey> unposted;
    bool operator==(const MissedDeliveries&) const = default;
};

// Requests for the buddy thread, with the condition variable it waits on.
struct BuddyMailbox {
    struct Requests {
        std::optional<std::string> target;  // pet window that asked for a nudge
        bool signal = false;                // run a pass now
        bool after_action = false;
        bool close = false;
        bool show = false;
    };
    std::mutex mutex;
    std::condition_variable cv;
    Requests requests;

    // Applies `change` to the requests under the lock, sets `signal` and
    // wakes the thread.
    template <typename F>
    void post(F&& change) {
        {
            std::lock_guard lock(mutex);
            change(requests);
            requests.signal = true;
        }
        cv.notify_all();
    }
};

}  // namespace state

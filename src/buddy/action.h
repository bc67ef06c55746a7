// A buddy action: one change the user asks of the buddy book, as the pages,
// the card buttons and the tray items send it. The wire form is one JSON
// object whose "type" names the variant, its fields beside it:
// {"type": "drink", "ml": 250}, {"type": "focusLink", "id": null}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/result.h"
#include "json/json.h"

namespace buddy {

enum class RoutineKind : std::uint8_t { Morning, Evening };
std::string_view routine_kind_name(RoutineKind kind);

namespace act {

// A field of a variant: its wire key and the member that holds it.
template <typename S, typename T>
struct Field {
    std::string_view key;
    T S::*member;
};

#define PURRLOCKE_ACTION(Name, wire, ...)                                 \
    static constexpr std::string_view kWire = wire;                    \
    static constexpr std::string_view kName = #Name;                   \
    static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); } \
    bool operator==(const Name&) const = default

#define PURRLOCKE_FIELD(Name, key, member) Field<Name, decltype(Name::member)>{key, &Name::member}

struct AddReminder {
    std::string text;
    std::uint64_t due_at = 0;
    PURRLOCKE_ACTION(AddReminder, "addReminder", PURRLOCKE_FIELD(AddReminder, "text", text),
                     PURRLOCKE_FIELD(AddReminder, "dueAt", due_at));
};
struct DoneReminder {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(DoneReminder, "doneReminder", PURRLOCKE_FIELD(DoneReminder, "id", id));
};
struct SnoozeReminder {
    std::uint32_t id = 0;
    std::uint32_t minutes = 0;
    PURRLOCKE_ACTION(SnoozeReminder, "snoozeReminder", PURRLOCKE_FIELD(SnoozeReminder, "id", id),
                     PURRLOCKE_FIELD(SnoozeReminder, "minutes", minutes));
};
struct Drink {
    std::uint32_t ml = 0;
    PURRLOCKE_ACTION(Drink, "drink", PURRLOCKE_FIELD(Drink, "ml", ml));
};
struct RemoveDrink {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(RemoveDrink, "removeDrink", PURRLOCKE_FIELD(RemoveDrink, "id", id));
};
struct WaterLater {
    PURRLOCKE_ACTION(WaterLater, "waterLater");
};
struct CheckStep {
    RoutineKind routine = RoutineKind::Morning;
    std::uint32_t step = 0;
    bool done = false;
    PURRLOCKE_ACTION(CheckStep, "checkStep", PURRLOCKE_FIELD(CheckStep, "routine", routine),
                     PURRLOCKE_FIELD(CheckStep, "step", step), PURRLOCKE_FIELD(CheckStep, "done", done));
};
struct RoutineDone {
    RoutineKind routine = RoutineKind::Morning;
    PURRLOCKE_ACTION(RoutineDone, "routineDone", PURRLOCKE_FIELD(RoutineDone, "routine", routine));
};
struct RoutineLater {
    RoutineKind routine = RoutineKind::Morning;
    PURRLOCKE_ACTION(RoutineLater, "routineLater", PURRLOCKE_FIELD(RoutineLater, "routine", routine));
};
struct FocusStart {
    PURRLOCKE_ACTION(FocusStart, "focusStart");
};
struct FocusPause {
    PURRLOCKE_ACTION(FocusPause, "focusPause");
};
struct FocusResume {
    PURRLOCKE_ACTION(FocusResume, "focusResume");
};
struct FocusStop {
    PURRLOCKE_ACTION(FocusStop, "focusStop");
};
struct FocusExtend {
    std::uint32_t minutes = 0;
    PURRLOCKE_ACTION(FocusExtend, "focusExtend", PURRLOCKE_FIELD(FocusExtend, "minutes", minutes));
};
struct FocusDismiss {
    PURRLOCKE_ACTION(FocusDismiss, "focusDismiss");
};
struct TimerStart {
    std::uint32_t secs = 0;
    std::string label;
    PURRLOCKE_ACTION(TimerStart, "timerStart", PURRLOCKE_FIELD(TimerStart, "secs", secs),
                     PURRLOCKE_FIELD(TimerStart, "label", label));
};
struct TimerPause {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(TimerPause, "timerPause", PURRLOCKE_FIELD(TimerPause, "id", id));
};
struct TimerResume {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(TimerResume, "timerResume", PURRLOCKE_FIELD(TimerResume, "id", id));
};
struct TimerAdd {
    std::uint32_t id = 0;
    std::uint32_t secs = 0;
    PURRLOCKE_ACTION(TimerAdd, "timerAdd", PURRLOCKE_FIELD(TimerAdd, "id", id), PURRLOCKE_FIELD(TimerAdd, "secs", secs));
};
struct TimerRestart {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(TimerRestart, "timerRestart", PURRLOCKE_FIELD(TimerRestart, "id", id));
};
struct TimerRemove {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(TimerRemove, "timerRemove", PURRLOCKE_FIELD(TimerRemove, "id", id));
};
struct StopwatchStart {
    PURRLOCKE_ACTION(StopwatchStart, "stopwatchStart");
};
struct StopwatchPause {
    PURRLOCKE_ACTION(StopwatchPause, "stopwatchPause");
};
struct StopwatchLap {
    PURRLOCKE_ACTION(StopwatchLap, "stopwatchLap");
};
struct StopwatchReset {
    PURRLOCKE_ACTION(StopwatchReset, "stopwatchReset");
};
struct TodoAdd {
    std::string text;
    PURRLOCKE_ACTION(TodoAdd, "todoAdd", PURRLOCKE_FIELD(TodoAdd, "text", text));
};
struct TodoEdit {
    std::uint32_t id = 0;
    std::string text;
    PURRLOCKE_ACTION(TodoEdit, "todoEdit", PURRLOCKE_FIELD(TodoEdit, "id", id), PURRLOCKE_FIELD(TodoEdit, "text", text));
};
struct TodoCheck {
    std::uint32_t id = 0;
    bool done = false;
    PURRLOCKE_ACTION(TodoCheck, "todoCheck", PURRLOCKE_FIELD(TodoCheck, "id", id), PURRLOCKE_FIELD(TodoCheck, "done", done));
};
struct TodoRemove {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(TodoRemove, "todoRemove", PURRLOCKE_FIELD(TodoRemove, "id", id));
};
struct TodoMove {
    std::uint32_t id = 0;
    std::uint32_t index = 0;
    PURRLOCKE_ACTION(TodoMove, "todoMove", PURRLOCKE_FIELD(TodoMove, "id", id), PURRLOCKE_FIELD(TodoMove, "index", index));
};
struct FocusLink {
    std::optional<std::uint32_t> id;
    PURRLOCKE_ACTION(FocusLink, "focusLink", PURRLOCKE_FIELD(FocusLink, "id", id));
};
struct FocusOn {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(FocusOn, "focusOn", PURRLOCKE_FIELD(FocusOn, "id", id));
};
struct FocusDone {
    std::uint32_t id = 0;
    PURRLOCKE_ACTION(FocusDone, "focusDone", PURRLOCKE_FIELD(FocusDone, "id", id));
};
struct ForgetTask {
    std::string day;
    std::optional<std::uint32_t> id;
    PURRLOCKE_ACTION(ForgetTask, "forgetTask", PURRLOCKE_FIELD(ForgetTask, "day", day),
                     PURRLOCKE_FIELD(ForgetTask, "id", id));
};
struct BreakTake {
    PURRLOCKE_ACTION(BreakTake, "breakTake");
};
struct BreakLater {
    PURRLOCKE_ACTION(BreakLater, "breakLater");
};
struct Close {
    PURRLOCKE_ACTION(Close, "close");
};

#undef PURRLOCKE_FIELD
#undef PURRLOCKE_ACTION

}  // namespace act

// The variants in their declared order; the index is the variant's number.
using BuddyAction =
    std::variant<act::AddReminder, act::DoneReminder, act::SnoozeReminder, act::Drink, act::RemoveDrink,
                 act::WaterLater, act::CheckStep, act::RoutineDone, act::RoutineLater, act::FocusStart,
                 act::FocusPause, act::FocusResume, act::FocusStop, act::FocusExtend, act::FocusDismiss,
                 act::TimerStart, act::TimerPause, act::TimerResume, act::TimerAdd, act::TimerRestart,
                 act::TimerRemove, act::StopwatchStart, act::StopwatchPause, act::StopwatchLap, act::StopwatchReset,
                 act::TodoAdd, act::TodoEdit, act::TodoCheck, act::TodoRemove, act::TodoMove, act::FocusLink,
                 act::FocusOn, act::FocusDone, act::ForgetTask, act::BreakTake, act::BreakLater, act::Close>;

// The variant's wire name ("addReminder").
std::string_view buddy_action_name(const BuddyAction& action);

// Reads the wire form whole, or refuses it with the reader's one-line
// message ("missing field `ml`", "invalid type: string \"250\", expected
// u32"). Keys that are no field of the variant are ignored.
base::Result<BuddyAction> parse_buddy_action(const json::Value& value);

// The wire form: "type" first, then the fields in declared order, an absent
// optional id as null. Reads back as an equal action.
json::Value buddy_action_to_value(const BuddyAction& action);

}  // namespace buddy

/*
 * Turns the buddy book into JSON and back. Reading parses the text, refuses repeated known keys,
 * then passes each field to the reader for its record; the first error ends the read and names the
 * place by a path. Readers pick fields by index from a key array, so the order of keys, indexes
 * and shape entries has to agree. Absent fields keep the defaults of their struct unless a reader
 * requires them. The writers build objects under the same keys, so a field added on one side needs
 * its twin on the other.
 */
#include "state/buddy.h"

#include <array>

#include "json/fields.h"
#include "json/shape.h"

namespace state {

// These words are stored in the file and read back by read_phase, so the two must change together.
// The return after the switch covers a value outside the enum.
std::string_view focus_phase_name(FocusPhase phase) {
    switch (phase) {
        case FocusPhase::Focus: return "focus";
        case FocusPhase::Break: return "break";
        case FocusPhase::LongBreak: return "longBreak";
    }
    return "focus";
}

// Adds up the listed drinks and leaves water_base out: drinks of 250 and 300 give 550, an empty
// list gives 0.
std::uint32_t BuddyBook::drunk_ml() const {
    std::uint32_t sum = 0;
    for (const Drink& d : drinks) sum += d.ml;
    return sum;
}

// --- reading ----------------------------------------------------------------

namespace {

using json::Value;

// The values of a record's fields in declaration order (null pointer when
// absent), from an object or from the positional array form.
template <std::size_t N>
base::Result<std::array<const Value*, N>> record_fields(const Value& v, const std::string& what,
                                                        const std::array<std::string_view, N>& keys) {
    // Starts with null pointers, so a key that is absent or an array that ends early needs no
    // further handling. The pointers lead into `v` and are good only while it lives and stays
    // unchanged.
    std::array<const Value*, N> out{};
    if (v.is_object()) {
        for (std::size_t i = 0; i < N; ++i) {
            auto it = v.find(std::string(keys[i]));
            if (it != v.end()) out[i] = &*it;
        }
    } else if (v.is_array()) {
        // A longer array is refused because its extra values have no key. A shorter one passes:
        // with three keys, [7, 9] fills the first two slots and leaves the third null.
        if (v.size() > N)
            return base::fail(what + ": expected at most " + std::to_string(N) + " values, got " +
                              std::to_string(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    } else {
        // A JSON null lands here too, so a record written as null is an error, unlike one that is
        // absent.
        return base::unexpected(json::type_error(what, "an object", v));
    }
    return out;
}

// Builds the path shown in errors: "focus" and "state" give "focus.state".
std::string sub(const std::string& what, std::string_view key) { return what + "." + std::string(key); }

// Checks presence alone. A field that holds JSON null passes here and is left to the typed reader
// that follows.
base::Status require(const Value* v, const std::string& what, std::string_view key) {
    if (!v) return base::fail(what + ": missing field `" + std::string(key) + "`");
    return {};
}

// An absent field leaves `out` as it was, which is the struct's default in a fresh record. A JSON
// null is not taken as absent; it goes to the conversion like any other value.
template <typename UInt>
base::Status opt_uint(const Value* v, const std::string& what, UInt& out) {
    if (v) out = TRY(json::as_uint<UInt>(*v, what));
    return {};
}
base::Status opt_bool(const Value* v, const std::string& what, bool& out) {
    if (v) out = TRY(json::as_bool(*v, what));
    return {};
}
base::Status opt_string(const Value* v, const std::string& what, std::string& out) {
    if (v) out = TRY(json::as_string(*v, what));
    return {};
}
// For fields where null has a meaning: null and absent both leave `out` empty in a fresh record,
// matching what nullable() writes for an empty optional.
template <typename UInt>
base::Status nullable_uint(const Value* v, const std::string& what, std::optional<UInt>& out) {
    if (v && !v->is_null()) out = TRY(json::as_uint<UInt>(*v, what));
    return {};
}

template <typename T, typename F>
base::Result<std::vector<T>> read_list(const Value* v, const std::string& what, F&& read_one) {
    std::vector<T> out;
    if (!v) return out;
    if (!v->is_array()) return base::unexpected(json::type_error(what, "an array", *v));
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) out.push_back(TRY(read_one((*v)[i], what + "[" + std::to_string(i) + "]")));
    return out;
}

// All three fields must be there, so the opt_ readers below always have a value to convert. {"id":
// 1, "at": 5} as the first drink fails with "drinks[0]: missing field `ml`".
base::Result<Drink> read_drink(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 3> kKeys{"id", "at", "ml"};
    auto f = TRY(record_fields(v, what, kKeys));
    for (std::size_t i = 0; i < 3; ++i) TRY_STATUS(require(f[i], what, kKeys[i]));
    Drink d;
    TRY_STATUS(opt_uint(f[0], sub(what, "id"), d.id));
    TRY_STATUS(opt_uint(f[1], sub(what, "at"), d.at));
    TRY_STATUS(opt_uint(f[2], sub(what, "ml"), d.ml));
    return d;
}

base::Result<Reminder> read_reminder(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 3> kKeys{"id", "text", "dueAt"};
    auto f = TRY(record_fields(v, what, kKeys));
    for (std::size_t i = 0; i < 3; ++i) TRY_STATUS(require(f[i], what, kKeys[i]));
    Reminder r;
    TRY_STATUS(opt_uint(f[0], sub(what, "id"), r.id));
    TRY_STATUS(opt_string(f[1], sub(what, "text"), r.text));
    TRY_STATUS(opt_uint(f[2], sub(what, "dueAt"), r.due_at));
    return r;
}

base::Result<Todo> read_todo(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 6> kKeys{"id", "text", "done", "focusSecs", "focusRounds", "doneAt"};
    auto f = TRY(record_fields(v, what, kKeys));
    Todo t;
    TRY_STATUS(opt_uint(f[0], sub(what, "id"), t.id));
    TRY_STATUS(opt_string(f[1], sub(what, "text"), t.text));
    TRY_STATUS(opt_bool(f[2], sub(what, "done"), t.done));
    TRY_STATUS(opt_uint(f[3], sub(what, "focusSecs"), t.focus_secs));
    TRY_STATUS(opt_uint(f[4], sub(what, "focusRounds"), t.focus_rounds));
    TRY_STATUS(opt_uint(f[5], sub(what, "doneAt"), t.done_at));
    return t;
}

// Takes a pointer because the whole record may be absent from the book; then the default day is
// returned.
base::Result<RoutineDay> read_routine_day(const Value* v, const std::string& what) {
    RoutineDay r;
    if (!v) return r;
    static constexpr std::array<std::string_view, 4> kKeys{"done", "finished", "greeted", "snoozeUntil"};
    auto f = TRY(record_fields(*v, what, kKeys));
    if (f[0]) r.done = TRY(json::as_string_list(*f[0], sub(what, "done")));
    TRY_STATUS(opt_bool(f[1], sub(what, "finished"), r.finished));
    TRY_STATUS(opt_bool(f[2], sub(what, "greeted"), r.greeted));
    TRY_STATUS(opt_uint(f[3], sub(what, "snoozeUntil"), r.snooze_until));
    return r;
}

base::Result<Timer> read_timer(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 6> kKeys{"id", "label", "secs", "endsAt", "left", "done"};
    auto f = TRY(record_fields(v, what, kKeys));
    // Index 3, endsAt, is left out because a timer may have no end time. In the array form it
    // still needs a place, as null, since left and done come after it: [1, "tea", 60, null, 60,
    // false].
    for (std::size_t i : {0, 1, 2, 4, 5}) TRY_STATUS(require(f[i], what, kKeys[i]));
    Timer t;
    TRY_STATUS(opt_uint(f[0], sub(what, "id"), t.id));
    TRY_STATUS(opt_string(f[1], sub(what, "label"), t.label));
    TRY_STATUS(opt_uint(f[2], sub(what, "secs"), t.secs));
    TRY_STATUS(nullable_uint(f[3], sub(what, "endsAt"), t.ends_at));
    TRY_STATUS(opt_uint(f[4], sub(what, "left"), t.left));
    TRY_STATUS(opt_bool(f[5], sub(what, "done"), t.done));
    return t;
}

base::Result<Stopwatch> read_stopwatch(const Value* v, const std::string& what) {
    Stopwatch s;
    if (!v) return s;
    static constexpr std::array<std::string_view, 3> kKeys{"elapsedMs", "since", "laps"};
    auto f = TRY(record_fields(*v, what, kKeys));
    TRY_STATUS(opt_uint(f[0], sub(what, "elapsedMs"), s.elapsed_ms));
    // Absent or null leaves `since` without a value, which is how stopwatch_to_value writes a
    // stopwatch that has none.
    TRY_STATUS(nullable_uint(f[1], sub(what, "since"), s.since));
    // The laps are plain numbers, so the lambda only adapts as_uint to the value-and-path call
    // that read_list makes.
    s.laps = TRY(read_list<std::uint64_t>(f[2], sub(what, "laps"), [](const Value& x, const std::string& w) {
        return json::as_uint<std::uint64_t>(x, w);
    }));
    return s;
}

base::Result<BreakBook> read_break_book(const Value* v, const std::string& what) {
    BreakBook b;
    if (!v) return b;
    static constexpr std::array<std::string_view, 2> kKeys{"since", "snoozeUntil"};
    auto f = TRY(record_fields(*v, what, kKeys));
    TRY_STATUS(opt_uint(f[0], sub(what, "since"), b.since));
    TRY_STATUS(opt_uint(f[1], sub(what, "snoozeUntil"), b.snooze_until));
    return b;
}

base::Result<FocusPhase> read_phase(const Value& v, const std::string& what) {
    const std::string word = TRY(json::as_string(v, what));
    if (word == "focus") return FocusPhase::Focus;
    if (word == "break") return FocusPhase::Break;
    if (word == "longBreak") return FocusPhase::LongBreak;
    // An unknown word fails the read of the book instead of falling back to a phase, so a new
    // phase needs its word here as well as in focus_phase_name.
    return base::fail(what + ": unknown phase \"" + word + "\"");
}

// A tagged record: the object and the tag's word.
base::Result<std::string> read_tag(const Value& v, const std::string& what, const char* tag) {
    // The tag is looked up by name, so tagged records have no positional form and an array is
    // refused, even when the record around them is an array.
    if (!v.is_object()) return base::unexpected(json::type_error(what, "an object", v));
    auto it = v.find(tag);
    if (it == v.end()) return base::fail(what + ": missing field `" + std::string(tag) + "`");
    return json::as_string(*it, sub(what, tag));
}

// The state word decides which other members are needed. For example, {"state": "paused", "phase":
// "break", "left": 90} becomes FocusPaused with Break and 90.
base::Result<FocusState> read_focus_state(const Value& v, const std::string& what) {
    const std::string tag = TRY(read_tag(v, what, "state"));
    // Idle carries no data, so a phase or time written beside it is ignored.
    if (tag == "idle") return FocusState{FocusIdle{}};
    // Checked before the other members, so an unknown state is reported as such and not as a
    // missing phase.
    if (tag != "running" && tag != "paused") return base::fail(what + ": unknown state \"" + tag + "\"");
    auto phase_it = v.find("phase");
    // The end iterator is turned into a null pointer for require(), which has to return an error
    // before the next line may dereference it.
    TRY_STATUS(require(phase_it == v.end() ? nullptr : &*phase_it, what, "phase"));
    const FocusPhase phase = TRY(read_phase(*phase_it, sub(what, "phase")));
    // A running phase stores when it ends, a paused one how much is left. Both are read into `n`,
    // and the tag then picks the type that gives the number its meaning.
    const char* second = tag == "running" ? "endsAt" : "left";
    auto it = v.find(second);
    TRY_STATUS(require(it == v.end() ? nullptr : &*it, what, second));
    const std::uint64_t n = TRY(json::as_uint<std::uint64_t>(*it, sub(what, second)));
    if (tag == "running") return FocusState{FocusRunning{phase, n}};
    return FocusState{FocusPaused{phase, n}};
}

base::Result<PromptAt> read_prompt_at(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 2> kKeys{"prompt", "at"};
    auto f = TRY(record_fields(v, what, kKeys));
    // Both fields have to exist before f[0] is dereferenced for its kind below.
    for (std::size_t i = 0; i < 2; ++i) TRY_STATUS(require(f[i], what, kKeys[i]));
    PromptAt p;
    const std::string pwhat = sub(what, "prompt");
    const std::string kind = TRY(read_tag(*f[0], pwhat, "kind"));
    if (kind == "breakOver") {
        p.prompt = BreakOver{};
    } else if (kind == "breakStarted") {
        auto it = f[0]->find("long");
        // The length flag has no default: a started break without "long" is an error, while a
        // finished one needs nothing beyond its kind.
        TRY_STATUS(require(it == f[0]->end() ? nullptr : &*it, pwhat, "long"));
        p.prompt = BreakStarted{TRY(json::as_bool(*it, sub(pwhat, "long")))};
    } else {
        return base::fail(pwhat + ": unknown kind \"" + kind + "\"");
    }
    TRY_STATUS(opt_uint(f[1], sub(what, "at"), p.at));
    return p;
}

base::Result<FocusBook> read_focus_book(const Value* v, const std::string& what) {
    FocusBook b;
    if (!v) return b;
    static constexpr std::array<std::string_view, 8> kKeys{"state",     "rounds", "prompt",   "focusedSecs",
                                                           "countedTo", "todo",   "todoSecs", "todoRounds"};
    auto f = TRY(record_fields(*v, what, kKeys));
    // The state may be absent, which keeps the default, but if present it must be an object with a
    // known tag; null fails.
    if (f[0]) b.state = TRY(read_focus_state(*f[0], sub(what, "state")));
    TRY_STATUS(opt_uint(f[1], sub(what, "rounds"), b.rounds));
    // Null means no prompt, which is what the writer puts there when none is set.
    if (f[2] && !f[2]->is_null()) b.prompt = TRY(read_prompt_at(*f[2], sub(what, "prompt")));
    TRY_STATUS(opt_uint(f[3], sub(what, "focusedSecs"), b.focused_secs));
    TRY_STATUS(opt_uint(f[4], sub(what, "countedTo"), b.counted_to));
    TRY_STATUS(nullable_uint(f[5], sub(what, "todo"), b.todo));
    TRY_STATUS(opt_uint(f[6], sub(what, "todoSecs"), b.todo_secs));
    TRY_STATUS(opt_uint(f[7], sub(what, "todoRounds"), b.todo_rounds));
    return b;
}

base::Status nullable_bool(const Value* v, const std::string& what, std::optional<bool>& out) {
    if (v && !v->is_null()) out = TRY(json::as_bool(*v, what));
    return {};
}

// Every field is optional, so a record lacking some of them still reads, with defaults in the
// gaps. Morning and evening keep three cases apart: true, false and no value.
base::Result<DayRecord> read_day_record(const Value& v, const std::string& what) {
    static constexpr std::array<std::string_view, 10> kKeys{
        "day", "focusRounds", "focusMinutes", "waterMl", "waterGoalMl", "morning", "evening", "remindersDone", "tasksDone",
        "tasks"};
    auto f = TRY(record_fields(v, what, kKeys));
    DayRecord r;
    TRY_STATUS(opt_string(f[0], sub(what, "day"), r.day));
    TRY_STATUS(opt_uint(f[1], sub(what, "focusRounds"), r.focus_rounds));
    TRY_STATUS(opt_uint(f[2], sub(what, "focusMinutes"), r.focus_minutes));
    TRY_STATUS(opt_uint(f[3], sub(what, "waterMl"), r.water_ml));
    TRY_STATUS(opt_uint(f[4], sub(what, "waterGoalMl"), r.water_goal_ml));
    TRY_STATUS(nullable_bool(f[5], sub(what, "morning"), r.morning));
    TRY_STATUS(nullable_bool(f[6], sub(what, "evening"), r.evening));
    TRY_STATUS(opt_uint(f[7], sub(what, "remindersDone"), r.reminders_done));
    TRY_STATUS(opt_uint(f[8], sub(what, "tasksDone"), r.tasks_done));
    r.tasks = TRY(read_list<Todo>(f[9], sub(what, "tasks"), read_todo));
    return r;
}

// The order is a contract: position i is f[i] in read_buddy_book, held[i] in book_shape and the
// i-th value of a book in array form. Add new keys at the end; one put in the middle would shift
// the meaning of those after it.
constexpr std::array<std::string_view, 20> kBookKeys{
    "day",     "drinks",  "nextDrink", "waterBase", "waterSnooze", "reminders",     "nextId",
    "todos",   "nextTodo", "morning",  "evening",   "focus",       "timers",        "nextTimer",
    "stopwatch", "remindersDone", "tasksDone", "finished", "breaks", "history"};

// The records of the book with their keys in declaration order.
const json::Shape& book_shape() {
    using json::Shape;
    // The shapes refer to one another by address, so they are static: they are built once, on the
    // first call, and stay in place until the process ends. Each shape is declared before those
    // that point to it.
    static const Shape drink = Shape::record({{"id"}, {"at"}, {"ml"}});
    static const Shape reminder = Shape::record({{"id"}, {"text"}, {"dueAt"}});
    static const Shape todo = Shape::record({{"id"}, {"text"}, {"done"}, {"focusSecs"}, {"focusRounds"}, {"doneAt"}});
    static const Shape routine = Shape::record({{"done"}, {"finished"}, {"greeted"}, {"snoozeUntil"}});
    static const Shape timer = Shape::record({{"id"}, {"label"}, {"secs"}, {"endsAt"}, {"left"}, {"done"}});
    static const Shape stopwatch = Shape::record({{"elapsedMs"}, {"since"}, {"laps"}});
    static const Shape breaks = Shape::record({{"since"}, {"snoozeUntil"}});
    // One shape covers all the states, so it lists the members of both the running and the paused
    // form.
    static const Shape focus_state = Shape::record({{"state"}, {"phase"}, {"endsAt"}, {"left"}});
    static const Shape prompt = Shape::record({{"kind"}, {"long"}});
    static const Shape prompt_at = Shape::record({{"prompt", &prompt}, {"at"}});
    static const Shape focus = Shape::record({{"state", &focus_state}, {"rounds"}, {"prompt", &prompt_at},
                                              {"focusedSecs"}, {"countedTo"}, {"todo"}, {"todoSecs"}, {"todoRounds"}});
    static const Shape todos = Shape::list(&todo);
    static const Shape day_record =
        Shape::record({{"day"}, {"focusRounds"}, {"focusMinutes"}, {"waterMl"}, {"waterGoalMl"}, {"morning"},
                       {"evening"}, {"remindersDone"}, {"tasksDone"}, {"tasks", &todos}});
    static const Shape drinks = Shape::list(&drink), reminders = Shape::list(&reminder), timers = Shape::list(&timer),
                       history = Shape::list(&day_record);
    static const Shape book = [] {
        const std::array<const Shape*, kBookKeys.size()> held{
            nullptr, &drinks,  nullptr,    nullptr, nullptr, &reminders, nullptr, &todos,   nullptr,    &routine,
            &routine, &focus,  &timers,    nullptr, &stopwatch, nullptr, nullptr,  &todos,   &breaks,    &history};
        std::vector<Shape::Field> fields;
        for (std::size_t i = 0; i < kBookKeys.size(); ++i) fields.push_back({kBookKeys[i], held[i]});
        return Shape::record(std::move(fields));
    }();
    return book;
}

}  // namespace

// Works in two passes: the parser checks syntax and repeated keys, then the fields are converted
// one by one. The book is filled in a local, so a failed read hands back an error and never a
// half-filled book.
base::Result<BuddyBook> read_buddy_book(std::string_view text) {
    json::ReadOptions options;
    options.duplicates = json::DuplicateKeys::Reject;
    // A known key written twice in one record fails the read; members the
    // book does not know are skipped whatever they hold.
    options.allow_duplicate = [](const json::Path& path, std::string_view key) {
        return json::repeat_allowed(book_shape(), path, key);
    };
    auto parsed = json::read(text, options);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    const Value& root = *parsed;
    if (!root.is_object() && !root.is_array())
        return base::unexpected(json::type_error("buddy book", "an object", root));
    // The pointers in `f` lead into `parsed`, which therefore has to stay alive until the last
    // field is read.
    auto f = TRY(record_fields(root, "buddy book", kBookKeys));
    BuddyBook b;
    // Paths start at the bare key and not at "buddy book", so a bad amount in the second drink is
    // reported at "drinks[1].ml".
    TRY_STATUS(opt_string(f[0], "day", b.day));
    b.drinks = TRY(read_list<Drink>(f[1], "drinks", read_drink));
    TRY_STATUS(opt_uint(f[2], "nextDrink", b.next_drink));
    TRY_STATUS(opt_uint(f[3], "waterBase", b.water_base));
    TRY_STATUS(opt_uint(f[4], "waterSnooze", b.water_snooze));
    b.reminders = TRY(read_list<Reminder>(f[5], "reminders", read_reminder));
    TRY_STATUS(opt_uint(f[6], "nextId", b.next_id));
    b.todos = TRY(read_list<Todo>(f[7], "todos", read_todo));
    TRY_STATUS(opt_uint(f[8], "nextTodo", b.next_todo));
    // These fields are passed on without a null check because the readers take a pointer and turn
    // an absent record into its default.
    b.morning = TRY(read_routine_day(f[9], "morning"));
    b.evening = TRY(read_routine_day(f[10], "evening"));
    b.focus = TRY(read_focus_book(f[11], "focus"));
    b.timers = TRY(read_list<Timer>(f[12], "timers", read_timer));
    TRY_STATUS(opt_uint(f[13], "nextTimer", b.next_timer));
    b.stopwatch = TRY(read_stopwatch(f[14], "stopwatch"));
    TRY_STATUS(opt_uint(f[15], "remindersDone", b.reminders_done));
    TRY_STATUS(opt_uint(f[16], "tasksDone", b.tasks_done));
    b.finished = TRY(read_list<Todo>(f[17], "finished", read_todo));
    b.breaks = TRY(read_break_book(f[18], "breaks"));
    b.history = TRY(read_list<DayRecord>(f[19], "history", read_day_record));
    return b;
}

// --- writing ----------------------------------------------------------------

namespace {

// Writes null for an empty optional instead of leaving the key out, so the record keeps the same
// keys whether or not there is a value.
template <typename T>
Value nullable(const std::optional<T>& v) {
    return v ? Value(*v) : Value(nullptr);
}

// Starts from an array value, so an empty vector is still written as an array; read_list would
// refuse null.
template <typename T, typename F>
Value list(const std::vector<T>& items, F&& one) {
    Value a = Value::array();
    for (const T& item : items) a.push_back(one(item));
    return a;
}

Value routine_day_to_value(const RoutineDay& r) {
    Value o = Value::object();
    o["done"] = list(r.done, [](const std::string& s) { return Value(s); });
    o["finished"] = r.finished;
    o["greeted"] = r.greeted;
    o["snoozeUntil"] = r.snooze_until;
    return o;
}

// Writes just the members that the held state has, under the names read_focus_state looks for. The
// last branch takes whatever is neither running nor paused, so a state type added later would be
// stored as idle until it gets a branch of its own.
Value focus_state_to_value(const FocusState& s) {
    Value o = Value::object();
    if (const auto* r = std::get_if<FocusRunning>(&s)) {
        o["state"] = "running";
        o["phase"] = std::string(focus_phase_name(r->phase));
        o["endsAt"] = r->ends_at;
    } else if (const auto* p = std::get_if<FocusPaused>(&s)) {
        o["state"] = "paused";
        o["phase"] = std::string(focus_phase_name(p->phase));
        o["left"] = p->left;
    } else {
        o["state"] = "idle";
    }
    return o;
}

// Nests the prompt in its own object beside the time, as in {"prompt": {"kind": "breakStarted",
// "long": true}, "at": 500}. The final branch covers BreakOver, which has no further data.
Value prompt_at_to_value(const PromptAt& p) {
    Value prompt = Value::object();
    if (const auto* s = std::get_if<BreakStarted>(&p.prompt)) {
        prompt["kind"] = "breakStarted";
        prompt["long"] = s->long_break;
    } else {
        prompt["kind"] = "breakOver";
    }
    Value o = Value::object();
    o["prompt"] = std::move(prompt);
    o["at"] = p.at;
    return o;
}

Value focus_book_to_value(const FocusBook& f) {
    Value o = Value::object();
    o["state"] = focus_state_to_value(f.state);
    o["rounds"] = f.rounds;
    o["prompt"] = f.prompt ? prompt_at_to_value(*f.prompt) : Value(nullptr);
    o["focusedSecs"] = f.focused_secs;
    o["countedTo"] = f.counted_to;
    o["todo"] = nullable(f.todo);
    o["todoSecs"] = f.todo_secs;
    o["todoRounds"] = f.todo_rounds;
    return o;
}

}  // namespace

// read_drink requires all three keys, so leaving one out here would make the saved book
// unreadable.
Value drink_to_value(const Drink& d) {
    Value o = Value::object();
    o["id"] = d.id;
    o["at"] = d.at;
    o["ml"] = d.ml;
    return o;
}

Value reminder_to_value(const Reminder& r) {
    Value o = Value::object();
    o["id"] = r.id;
    o["text"] = r.text;
    o["dueAt"] = r.due_at;
    return o;
}

// Also used for the finished tasks and the tasks of each day record, so a changed key reaches all
// three lists.
Value todo_to_value(const Todo& t) {
    Value o = Value::object();
    o["id"] = t.id;
    o["text"] = t.text;
    o["done"] = t.done;
    o["focusSecs"] = t.focus_secs;
    o["focusRounds"] = t.focus_rounds;
    o["doneAt"] = t.done_at;
    return o;
}

// A timer without an end time still gets its endsAt key, holding null; the other five keys are
// required when the timer is read back.
Value timer_to_value(const Timer& t) {
    Value o = Value::object();
    o["id"] = t.id;
    o["label"] = t.label;
    o["secs"] = t.secs;
    o["endsAt"] = nullable(t.ends_at);
    o["left"] = t.left;
    o["done"] = t.done;
    return o;
}

Value stopwatch_to_value(const Stopwatch& s) {
    Value o = Value::object();
    o["elapsedMs"] = s.elapsed_ms;
    o["since"] = nullable(s.since);
    o["laps"] = list(s.laps, [](std::uint64_t lap) { return Value(lap); });
    return o;
}

// An empty morning or evening is written as null and not as false, so the difference survives a
// save and a load.
Value day_record_to_value(const DayRecord& r) {
    Value o = Value::object();
    o["day"] = r.day;
    o["focusRounds"] = r.focus_rounds;
    o["focusMinutes"] = r.focus_minutes;
    o["waterMl"] = r.water_ml;
    o["waterGoalMl"] = r.water_goal_ml;
    o["morning"] = nullable(r.morning);
    o["evening"] = nullable(r.evening);
    o["remindersDone"] = r.reminders_done;
    o["tasksDone"] = r.tasks_done;
    o["tasks"] = list(r.tasks, todo_to_value);
    return o;
}

// Writes each key of kBookKeys. Most of them are optional for the reader, so one forgotten here
// would raise no error: the value would simply be back at its default after the next load.
Value buddy_book_to_value(const BuddyBook& b) {
    Value o = Value::object();
    o["day"] = b.day;
    o["drinks"] = list(b.drinks, drink_to_value);
    o["nextDrink"] = b.next_drink;
    o["waterBase"] = b.water_base;
    o["waterSnooze"] = b.water_snooze;
    o["reminders"] = list(b.reminders, reminder_to_value);
    o["nextId"] = b.next_id;
    o["todos"] = list(b.todos, todo_to_value);
    o["nextTodo"] = b.next_todo;
    o["morning"] = routine_day_to_value(b.morning);
    o["evening"] = routine_day_to_value(b.evening);
    o["focus"] = focus_book_to_value(b.focus);
    o["timers"] = list(b.timers, timer_to_value);
    o["nextTimer"] = b.next_timer;
    o["stopwatch"] = stopwatch_to_value(b.stopwatch);
    o["remindersDone"] = b.reminders_done;
    o["tasksDone"] = b.tasks_done;
    o["finished"] = list(b.finished, todo_to_value);
    // The two members are set in place; read_break_book is the matching reader.
    o["breaks"] = Value::object();
    o["breaks"]["since"] = b.breaks.since;
    o["breaks"]["snoozeUntil"] = b.breaks.snooze_until;
    o["history"] = list(b.history, day_record_to_value);
    return o;
}

std::string buddy_book_pretty(const BuddyBook& book) { return json::write_pretty(buddy_book_to_value(book)); }

// The id is written only for timers and reminders that have one: kind "timer" with id 4 gives
// {"kind": "timer", "id": 4}. For other kinds an id that happens to be set is left out.
Value delivery_key_to_value(const DeliveryKey& key) {
    Value o = Value::object();
    o["kind"] = key.kind;
    if (key.id && (key.kind == "timer" || key.kind == "reminder")) o["id"] = *key.id;
    return o;
}

}  // namespace state

// What a crash report may carry: the fault event the handler builds, the
// breadcrumb and before-send filters every event passes, and the scrubbing
// of user names in paths, e-mail addresses and identifiers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace crash {

enum class Level { Debug, Info, Warning, Error, Fatal };
std::string_view level_name(Level level);

struct Frame {
    std::optional<std::string> function;
    std::optional<std::uint64_t> instruction_addr;
    std::optional<bool> in_app;
};

struct Mechanism {
    std::string type;
    bool handled = false;
};

struct ExceptionEntry {
    std::string type;
    std::optional<std::string> value;
    std::optional<Mechanism> mechanism;
    std::optional<std::vector<Frame>> frames;  // the stack trace, outermost call first
};

// One crash event as it is uploaded.
struct Event {
    std::string event_id;  // 32 lower-case hex digits
    std::uint64_t timestamp = 0;
    Level level = Level::Error;
    std::optional<std::string> message;
    std::optional<std::string> logentry_message;
    std::vector<ExceptionEntry> exception;
    std::map<std::string, json::Value> extra;
    std::optional<std::string> server_name;
    std::optional<json::Value> user;
    std::string release;
    std::string environment;
    json::Value contexts = json::Value::object();
    json::Value debug_meta = json::Value::object();
};

json::Value event_json(const Event& event);
// The event back from its JSON form (a crash file); none when it is no event.
std::optional<Event> event_from_json(const json::Value& value);

// Consent in the main process: true while crash reporting is on.
extern std::atomic<bool> CRASH_CONSENT;

// True on a thread while it runs code that catches its own faults (the tray
// build); such a fault is no crash to report.
bool catching_fault();
// Sets the flag for a scope and puts the former value back on every way out.
class CatchingFaultScope {
public:
    CatchingFaultScope();
    ~CatchingFaultScope();
    CatchingFaultScope(const CatchingFaultScope&) = delete;
    CatchingFaultScope& operator=(const CatchingFaultScope&) = delete;

private:
    bool was_;
};

// Placeholder message of a fault whose payload is no text.
inline constexpr std::string_view kNoMessage = "a fault without a message";

// The event for one fault: fatal, "location" in extra, one exception of
// type "panic" with the current thread's stack (instruction addresses only).
Event build_fault_event(std::optional<std::string_view> message, std::string_view file, std::uint32_t line,
                        std::vector<std::uint64_t> addresses);
// The same with the current thread's stack taken here.
Event build_fault_event(std::optional<std::string_view> message, std::string_view file, std::uint32_t line);

// No breadcrumb is ever kept.
std::optional<json::Value> crash_before_breadcrumb(const json::Value& breadcrumb);

// The event to upload, or none to drop it.
std::optional<Event> crash_before_send(Event event);

// Masks user names after /Users/, /home/, \Users\ and \users\, e-mail
// addresses and UUID-shaped identifiers.
std::string scrub_personal_data(std::string_view text);

// Who runs this process: its home folders and user names, as the
// environment ($HOME, $USER, $LOGNAME) and the password database give them.
struct Identity {
    std::vector<std::string> homes;  // absolute, without a trailing slash, longest first
    std::vector<std::string> names;
};
Identity current_identity();
// Replaces each home folder, where a path goes on below it or ends, with "~"
// and each user name that stands as a word of its own with "<user>".
std::string scrub_identity(std::string_view text, const Identity& who);
// Every text of a report goes through this: the identity, then
// scrub_personal_data.
std::string scrub_report_text(std::string_view text, const Identity& who);

}  // namespace crash

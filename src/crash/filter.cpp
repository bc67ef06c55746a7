/*
 * Builds the event for a fault, decides whether an event may be sent, masks personal text in it,
 * and turns events into JSON and back. A fault's stack addresses and message become a fatal event
 * in build_fault_event; crash_before_send then checks level, consent and the thread's catching
 * flag before it scrubs texts through scrub_report_text. The JSON pair does no filtering, so an
 * event has to pass crash_before_send separately. Shared state is the atomic consent flag and the
 * thread-local catching flag; the latter counts only if the filter runs on the thread that
 * faulted.
 */
#include "crash/filter.h"

#include <execinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "crash/paths.h"

namespace crash {

// Starts false, so in the main process crash_before_send drops events until something stores true.
// The reporter process does not consult it and asks the saved settings instead.
std::atomic<bool> CRASH_CONSENT{false};

namespace {

// One flag per thread: a scope open on one thread does not hide a fault on another.
thread_local bool catching = false;

// The code point at `at` and its length in bytes; a byte that starts no
// valid sequence counts as one code point of its own.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at) {
    // Unsigned, because a plain char may be negative and would then pass the test for values below
    // 0x80.
    const auto b = static_cast<unsigned char>(s[at]);
    // The bounds test comes first, so a sequence cut off by the end of the text reads nothing past
    // it and falls through to the last return.
    auto cont = [&](std::size_t i) {
        return at + i < s.size() && (static_cast<unsigned char>(s[at + i]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(s[at + i]) & 0x3F); };
    if (b < 0x80) return {b, 1};
    // The bytes C2 A0 give (2 << 6) | 0x20 = 0xA0, the no-break space, which ends_user_name can
    // then recognise. Testing single bytes would miss it.
    if ((b & 0xE0) == 0xC0 && cont(1)) return {(char32_t(b & 0x1F) << 6) | bits(1), 2};
    if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) return {(char32_t(b & 0x0F) << 12) | (bits(1) << 6) | bits(2), 3};
    if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3))
        return {(char32_t(b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3), 4};
    // The length of 1 keeps the caller moving, and 0xFFFD does not end a name, so a stray byte is
    // masked along with the name around it.
    return {0xFFFD, 1};
}

bool ends_user_name(char32_t c) {
    switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case '"': case '\'': case ')': case '/':
    case ':': case '\\': case '`':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Copies text up to and including the nearest prefix, then replaces the name behind it: "open
// /home/ann/a.txt" becomes "open /home/<user>/a.txt". A name that already reads "<user>" is
// replaced by the same marker, so a second pass changes nothing.
std::string scrub_user_paths(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kPrefixes = {"/Users/", "/home/", "\\Users\\", "\\users\\"};
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (;;) {
        // npos is the largest value, so a prefix that is not found never beats one that is, and
        // the leftmost match wins.
        std::size_t best = std::string_view::npos, best_len = 0;
        for (std::string_view prefix : kPrefixes) {
            std::size_t found = text.find(prefix, at);
            if (found < best) best = found, best_len = prefix.size();
        }
        if (best == std::string_view::npos) {
            out.append(text.substr(at));
            return out;
        }
        out.append(text.substr(at, best + best_len - at));
        std::size_t end = best + best_len;
        while (end < text.size()) {
            auto [c, len] = decode(text, end);
            if (ends_user_name(c)) break;
            end += len;
        }
        // An empty name, as in "/home//x" or a text ending in "/home/", gets no marker.
        if (end > best + best_len) out += "<user>";
        // The search resumes on the character that ended the name, because its slash may open the
        // next prefix: "/home/ann/Users/bob" becomes "/home/<user>/Users/<user>".
        at = end;
    }
}

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool local_char(char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
bool domain_char(char c) { return ascii_alnum(c) || c == '.' || c == '-'; }

// Looks for each "@" and grows outwards from it over the characters allowed on either side,
// instead of parsing from the left.
std::string scrub_emails(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t sign = text.find('@', at);
        if (sign == std::string_view::npos) {
            out.append(text.substr(at));
            return out;
        }
        // Stops at `at`, so text already written to the output is not taken a second time.
        std::size_t local = sign;
        while (local > at && local_char(text[local - 1])) --local;
        // Trailing dots are given back, so a full stop after an address stays in the sentence:
        // "b.c." yields the domain "b.c".
        std::size_t domain_end = sign + 1;
        while (domain_end < text.size() && domain_char(text[domain_end])) ++domain_end;
        while (domain_end > sign + 1 && text[domain_end - 1] == '.') --domain_end;
        const std::string_view domain = text.substr(sign + 1, domain_end - sign - 1);
        // Needs at least one character before the sign and a dot inside the domain, not at its
        // start. "x@y" therefore stays as it is.
        if (local < sign && domain.find('.') != std::string_view::npos && !domain.starts_with('.')) {
            out.append(text.substr(at, local - at));
            out += "<email>";
            at = domain_end;
        } else {
            // The rejected sign is copied too and the search moves past it; otherwise the loop
            // would find it again forever.
            out.append(text.substr(at, sign + 1 - at));
            at = sign + 1;
        }
    }
}

bool uuid_at(std::string_view text, std::size_t at) {
    // Needs `at` to be no greater than the size, or the unsigned subtraction wraps; scrub_ids
    // calls it only below the size.
    if (text.size() - at < 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[at + i];
        // Groups of 8, 4, 4, 4 and 12 hex digits put the dashes at offsets 8, 13, 18 and 23. Upper
        // and lower case both match; 32 digits without dashes do not.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string scrub_ids(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (uuid_at(text, at)) {
            out += "<id>";
            at += 36;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// A missing key and a value of another type both give none, which lets event_from_json read
// damaged input without failing.
std::optional<std::string> opt_text(const json::Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Letters, digits and the characters a user or file name may hold: a match
// that touches one of them is part of a longer word.
bool word_char(char c) { return ascii_alnum(c) || c == '_' || c == '-' || c == '.' || (c & 0x80) != 0; }

// Empty items are refused because an empty needle would match at every position in replace_where.
void add_unique(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// Replaces every occurrence of `needle` that `fits` accepts.
std::string replace_where(std::string_view text, std::string_view needle, std::string_view with,
                          const std::function<bool(std::size_t begin, std::size_t end)>& fits) {
    // The search steps on by one byte after a hit, so a rejected occurrence cannot hide one that
    // overlaps it. Hits that begin inside a replaced stretch are skipped: for "aa" in "aaa", the
    // hit at 0 sets `at` to 2 and the hit at 1 is passed over.
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = text.find(needle); found != std::string_view::npos;
         found = text.find(needle, found + 1)) {
        if (found < at || !fits(found, found + needle.size())) continue;
        out.append(text.substr(at, found - at));
        out.append(with);
        at = found + needle.size();
    }
    out.append(text.substr(at));
    return out;
}

// Walks a JSON value and scrubs every string in it (keys are the program's own).
void scrub_json(json::Value& value, const Identity& who) {
    if (value.is_string()) {
        value = scrub_report_text(value.get<std::string>(), who);
    } else if (value.is_object() || value.is_array()) {
        // Iterating an object yields its member values, so nesting of any depth is reached;
        // numbers, booleans and null stay untouched.
        for (auto& item : value) scrub_json(item, who);
    }
}

}  // namespace

// Asks both the environment and the password database, since either may lack a value or differ
// from the other; add_unique merges what they agree on.
Identity current_identity() {
    Identity who;
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME")) homes.emplace_back(home);
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(name)) add_unique(who.names, v);
    // The strings in `entry` point into this buffer, so they are copied before it goes away. If
    // the record does not fit, the call returns an error and the environment's values stand alone.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A user id without a record returns 0 with a null result, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        if (found->pw_dir) homes.emplace_back(found->pw_dir);
        if (found->pw_name) add_unique(who.names, found->pw_name);
    }
    for (std::string home : homes) {
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        // "/" or a relative path would match far too much.
        if (home.size() > 1 && home.front() == '/') add_unique(who.homes, std::move(home));
    }
    // With "/home/ann" and "/home/ann/work", replacing the shorter first would leave "~/work" and
    // the longer one would no longer match.
    std::sort(who.homes.begin(), who.homes.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return who;
}

// Homes go before names: replacing "ann" first would turn "/home/ann" into "/home/<user>", which
// no longer matches the home folder. In this order "/home/ann/a ann" becomes "~/a <user>".
std::string scrub_identity(std::string_view text, const Identity& who) {
    std::string out(text);
    for (const std::string& home : who.homes) {
        // The test reads `out` while replace_where works on it; the result is assigned only after
        // the call returns, so the offsets stay valid. With home "/home/ann", "/home/anna" is left
        // alone.
        out = replace_where(out, home, "~", [&](std::size_t, std::size_t end) {
            return end == out.size() || !word_char(out[end]);
        });
    }
    for (const std::string& name : who.names) {
        // Both neighbours are tested, so "ann" is replaced in "ann:" but not in "planner" or
        // "ann.txt".
        out = replace_where(out, name, "<user>", [&](std::size_t begin, std::size_t end) {
            return (begin == 0 || !word_char(out[begin - 1])) && (end == out.size() || !word_char(out[end]));
        });
    }
    return out;
}

// The identity goes first because scrub_user_paths would rewrite the user name inside a home path
// and the folder could no longer become "~". The second step then catches paths of other users.
std::string scrub_report_text(std::string_view text, const Identity& who) {
    return scrub_personal_data(scrub_identity(text, who));
}

// event_from_json compares stored text with these names, so changing one makes the level in
// existing crash files unreadable and they fall back to Error.
std::string_view level_name(Level level) {
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Fatal: return "fatal";
    }
    return "error";
}

bool catching_fault() { return catching; }
// Scopes nest: the outer one saves false, the inner one saves true, so leaving the inner one keeps
// the flag set. Create and destroy a scope on the same thread.
CatchingFaultScope::CatchingFaultScope() : was_(catching) { catching = true; }
CatchingFaultScope::~CatchingFaultScope() { catching = was_; }

// Identifiers come after addresses: a UUID before an "@" turned into "<id>" would end in ">",
// which is no address character, and the address would no longer be recognised.
std::string scrub_personal_data(std::string_view text) { return scrub_ids(scrub_emails(scrub_user_paths(text))); }

Event build_fault_event(std::optional<std::string_view> message, std::string_view file, std::uint32_t line,
                        std::vector<std::uint64_t> addresses) {
    Event event;
    event.level = Level::Fatal;
    event.extra["location"] = std::string(file) + ":" + std::to_string(line);
    ExceptionEntry entry;
    entry.type = "panic";
    entry.value = std::string(message ? *message : kNoMessage);
    // crash_before_send recognises a caught fault by this mechanism type, so the two strings must
    // stay equal.
    entry.mechanism = Mechanism{"panic", false};
    std::vector<Frame> frames;
    frames.reserve(addresses.size());
    // The input is innermost first and frames are stored outermost first: addresses 0x10, 0x20,
    // 0x30 become frames 0x30, 0x20, 0x10.
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) frames.push_back(Frame{std::nullopt, *it, std::nullopt});
    entry.frames = std::move(frames);
    event.exception.push_back(std::move(entry));
    return event;
}

Event build_fault_event(std::optional<std::string_view> message, std::string_view file, std::uint32_t line) {
    // Holds at most 128 addresses; a deeper stack loses its outermost calls, as the walk begins at
    // this function.
    std::array<void*, 128> raw{};
    const int n = ::backtrace(raw.data(), static_cast<int>(raw.size()));
    std::vector<std::uint64_t> addresses;  // innermost first, as the stack gives them
    for (int i = 0; i < n; ++i) addresses.push_back(reinterpret_cast<std::uintptr_t>(raw[std::size_t(i)]));
    return build_fault_event(message, file, line, std::move(addresses));
}

std::optional<json::Value> crash_before_breadcrumb(const json::Value&) { return std::nullopt; }

// Every test that can drop the event stands before the scrubbing, so a dropped event costs no
// identity lookup.
std::optional<Event> crash_before_send(Event event) {
    if (event.level != Level::Fatal) return std::nullopt;
    bool consent = false;
    if (is_crash_reporter_process()) {
        const CrashPaths* paths = crash_paths();
        // Without paths the saved answer cannot be read, and that counts as no consent.
        if (paths == nullptr) return std::nullopt;
        // The reporter sends only what a saved "yes" allows.
        consent = read_saved_consent(paths->settings_path) == SavedConsent::Yes;
    } else {
        consent = CRASH_CONSENT.load();
    }
    if (!consent) return std::nullopt;
    // Drops a fatal event only if the calling thread is inside a CatchingFaultScope and an
    // exception came from "panic"; other fatal events pass even there. The test precedes
    // scrubbing, which could rewrite the mechanism type.
    if (catching_fault()) {
        for (const ExceptionEntry& entry : event.exception)
            if (entry.mechanism && entry.mechanism->type == "panic") return std::nullopt;
    }
    // These two fields are removed outright, not masked.
    event.server_name.reset();
    event.user.reset();
    // Every text the event carries is scrubbed alike: messages, the module
    // list's file names, contexts and extras.
    const Identity who = current_identity();
    auto scrub = [&who](std::string& text) { text = scrub_report_text(text, who); };
    if (event.message) scrub(*event.message);
    if (event.logentry_message) scrub(*event.logentry_message);
    for (ExceptionEntry& entry : event.exception) {
        scrub(entry.type);
        if (entry.value) scrub(*entry.value);
        if (entry.mechanism) scrub(entry.mechanism->type);
        if (entry.frames) {
            for (Frame& frame : *entry.frames) {
                if (frame.function) scrub(*frame.function);
                if (!frame.function) frame.in_app.reset();
            }
        }
    }
    // Only values are scrubbed. The keys of `extra`, the event id, release and environment pass
    // unchanged, so whoever sets them must keep personal text out.
    for (auto& [key, value] : event.extra) scrub_json(value, who);
    scrub_json(event.contexts, who);
    scrub_json(event.debug_meta, who);
    return event;
}

// The id, timestamp, level and platform are written every time; unset optionals and empty
// containers or strings are left out, and event_from_json restores their defaults.
json::Value event_json(const Event& event) {
    json::Value out = json::Value::object();
    out["event_id"] = event.event_id;
    out["timestamp"] = event.timestamp;
    out["level"] = std::string(level_name(event.level));
    out["platform"] = "native";
    if (event.message) out["message"] = *event.message;
    if (event.logentry_message) out["logentry"] = {{"message", *event.logentry_message}};
    if (!event.exception.empty()) {
        json::Value values = json::Value::array();
        for (const ExceptionEntry& entry : event.exception) {
            json::Value e = json::Value::object();
            e["type"] = entry.type;
            if (entry.value) e["value"] = *entry.value;
            if (entry.mechanism) e["mechanism"] = {{"type", entry.mechanism->type}, {"handled", entry.mechanism->handled}};
            if (entry.frames) {
                json::Value frames = json::Value::array();
                for (const Frame& f : *entry.frames) {
                    json::Value frame = json::Value::object();
                    if (f.function) frame["function"] = *f.function;
                    if (f.instruction_addr) {
                        char hex[24];
                        // Written as hex text, since many JSON readers lose precision on large
                        // 64-bit numbers. "0x", 16 digits and the terminator take 19 of the 24
                        // bytes.
                        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*f.instruction_addr));
                        frame["instruction_addr"] = hex;
                    }
                    if (f.in_app) frame["in_app"] = *f.in_app;
                    frames.push_back(std::move(frame));
                }
                e["stacktrace"] = {{"frames", std::move(frames)}};
            }
            values.push_back(std::move(e));
        }
        out["exception"] = {{"values", std::move(values)}};
    }
    if (!event.extra.empty()) {
        json::Value extra = json::Value::object();
        for (const auto& [k, v] : event.extra) extra[k] = v;
        out["extra"] = std::move(extra);
    }
    if (event.server_name) out["server_name"] = *event.server_name;
    if (event.user) out["user"] = *event.user;
    if (!event.release.empty()) out["release"] = event.release;
    if (!event.environment.empty()) out["environment"] = event.environment;
    if (!event.contexts.empty()) out["contexts"] = event.contexts;
    if (!event.debug_meta.empty()) out["debug_meta"] = event.debug_meta;
    return out;
}

// Only a value that is no object gives none. Inside an object, a field that is missing or of the
// wrong type is skipped and keeps its default.
std::optional<Event> event_from_json(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    Event event;
    event.event_id = opt_text(value, "event_id").value_or("");
    // A negative or fractional timestamp is ignored and leaves 0.
    if (auto ts = value.find("timestamp"); ts != value.end() && ts->is_number_unsigned()) event.timestamp = ts->get<std::uint64_t>();
    // An unknown name matches no level and keeps the Error default. Such an event, like one
    // without a level, is later dropped by crash_before_send, which lets only Fatal through.
    const std::string level = opt_text(value, "level").value_or("error");
    for (Level l : {Level::Debug, Level::Info, Level::Warning, Level::Error, Level::Fatal})
        if (level_name(l) == level) event.level = l;
    event.message = opt_text(value, "message");
    if (auto log = value.find("logentry"); log != value.end() && log->is_object()) event.logentry_message = opt_text(*log, "message");
    if (auto ex = value.find("exception"); ex != value.end() && ex->is_object()) {
        auto values = ex->find("values");
        if (values != ex->end() && values->is_array()) {
            for (const json::Value& e : *values) {
                if (!e.is_object()) continue;
                ExceptionEntry entry;
                entry.type = opt_text(e, "type").value_or("");
                entry.value = opt_text(e, "value");
                if (auto m = e.find("mechanism"); m != e.end() && m->is_object()) {
                    auto handled = m->find("handled");
                    entry.mechanism = Mechanism{opt_text(*m, "type").value_or(""),
                                                handled != m->end() && handled->is_boolean() && handled->get<bool>()};
                }
                if (auto st = e.find("stacktrace"); st != e.end() && st->is_object()) {
                    auto frames = st->find("frames");
                    if (frames != st->end() && frames->is_array()) {
                        // An empty frames array still sets `entry.frames`, so event_json writes an
                        // empty stack trace again instead of omitting it.
                        std::vector<Frame> out;
                        for (const json::Value& f : *frames) {
                            if (!f.is_object()) continue;
                            Frame frame;
                            frame.function = opt_text(f, "function");
                            // Base 16 accepts the "0x" prefix, so "0x1000" reads back as 4096;
                            // text without hex digits gives 0.
                            if (auto addr = opt_text(f, "instruction_addr"))
                                frame.instruction_addr = std::strtoull(addr->c_str(), nullptr, 16);
                            if (auto in = f.find("in_app"); in != f.end() && in->is_boolean()) frame.in_app = in->get<bool>();
                            out.push_back(std::move(frame));
                        }
                        entry.frames = std::move(out);
                    }
                }
                event.exception.push_back(std::move(entry));
            }
        }
    }
    if (auto extra = value.find("extra"); extra != value.end() && extra->is_object())
        for (auto it = extra->begin(); it != extra->end(); ++it) event.extra[it.key()] = it.value();
    event.server_name = opt_text(value, "server_name");
    if (auto user = value.find("user"); user != value.end() && !user->is_null()) event.user = *user;
    event.release = opt_text(value, "release").value_or("");
    event.environment = opt_text(value, "environment").value_or("");
    // Accepting objects only keeps both fields objects, as their defaults are.
    if (auto c = value.find("contexts"); c != value.end() && c->is_object()) event.contexts = *c;
    if (auto d = value.find("debug_meta"); d != value.end() && d->is_object()) event.debug_meta = *d;
    return event;
}

}  // namespace crash

/*
 * Takes a page's call from command name to answer. handle_invoke looks the name up; a main-mode
 * command runs on the calling thread, while the other two modes go to the task pool, and a job
 * moves on from there to the blocking pool. Both run and run_job pass through admit, which checks
 * the window and has decode_args build the typed values, and which rejects the call itself on
 * failure. Queued work holds a pointer to the dispatcher and to table rows, so both must outlive
 * that work.
 */
#include "commands/dispatcher.h"

#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "base/log.h"

namespace commands {

std::string_view owner_name(Owner owner) {
    switch (owner) {
        case Owner::Core: return "core";
        case Owner::Library: return "library";
        case Owner::Presence: return "presence";
        case Owner::Manager: return "manager";
        case Owner::Care: return "care";
        case Owner::Buddy: return "buddy";
        case Owner::Game: return "game";
        case Owner::Sysmon: return "sysmon";
        case Owner::Update: return "update";
    }
    // Reached only by a value outside the cases above, such as an integer cast to Owner.
    return "unknown";
}

// Scans in insertion order, so the first of two equal keys wins. An unknown key yields a shared
// default-constructed value instead of failing; it is static so that the returned reference stays
// valid. A found reference lives only as long as this Args.
const ArgValue& Args::find(std::string_view key) const {
    for (const auto& [k, v] : values_) {
        if (k == key) return v;
    }
    static const ArgValue none;
    return none;
}

std::string not_found_sentence(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string missing_key_sentence(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

// The sentence names the key before the command, the reverse of the parameter order: command "c",
// key "n" and why "w" give "invalid args `n` for command `c`: w".
std::string invalid_args_sentence(std::string_view command, std::string_view key, std::string_view why) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

std::string no_window_sentence() { return "current webview is not a WebviewWindow"; }

namespace {

// Booleans and integers are shown with their value, while strings, arrays and objects are named by
// kind only, so their contents don't end up in the error sentence.
std::string describe(const json::Value& v) {
    switch (v.type()) {
        case json::Value::value_t::null: return "null";
        case json::Value::value_t::boolean: return v.get<bool>() ? "the boolean true" : "the boolean false";
        case json::Value::value_t::string: return "a string";
        case json::Value::value_t::array: return "an array";
        case json::Value::value_t::object: return "an object";
        case json::Value::value_t::number_integer:
            return fmt::format("the integer {}", v.get<std::int64_t>());
        case json::Value::value_t::number_unsigned:
            return fmt::format("the integer {}", v.get<std::uint64_t>());
        case json::Value::value_t::number_float: return "a number with a fraction";
        default: return "a value of another kind";
    }
}

std::string expected(std::string_view what, const json::Value& found) {
    return fmt::format("expected {}, found {}", what, describe(found));
}

// Integers of JSON: nlohmann keeps 12 as an integer and 12.0 as a float.
std::optional<std::uint64_t> as_unsigned(const json::Value& v) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values;
    // reading one above the int64 range as signed would turn it negative and refuse it. A signed
    // 12 passes the second test, while -1 and 12.0 give none.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

// Decodes one present value according to its declared kind. An error carries only the reason;
// decode_args adds the key and command around it. Optional kinds share the case of their required
// form, because decode_args has already dealt with an absent or null optional.
base::Result<ArgValue> decode_value(const ArgSpec& arg, const json::Value& v, shell::Shell* shell,
                                    const std::string& window) {
    switch (arg.kind) {
        case ArgKind::String:
        case ArgKind::OptString:
            if (!v.is_string()) return base::fail(expected("a string", v));
            return ArgValue{v.get<std::string>()};
        case ArgKind::StringList: {
            if (!v.is_array()) return base::fail(expected("a list of strings", v));
            std::vector<std::string> out;
            out.reserve(v.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (!v[i].is_string()) {
                    // One bad item fails the whole list, with its index counted from 0: ["a", 5]
                    // gives "item 1: expected a string, found the integer 5".
                    return base::fail(fmt::format("item {}: {}", i, expected("a string", v[i])));
                }
                out.push_back(v[i].get<std::string>());
            }
            return ArgValue{std::move(out)};
        }
        case ArgKind::Bool:
            if (!v.is_boolean()) return base::fail(expected("a boolean", v));
            return ArgValue{v.get<bool>()};
        case ArgKind::U32:
        case ArgKind::OptU32: {
            auto u = as_unsigned(v);
            // The range is checked before the cast, which would otherwise wrap: 4294967296 is
            // refused here instead of becoming 0.
            if (!u || *u > std::numeric_limits<std::uint32_t>::max()) {
                return base::fail(expected("a whole number from 0 to 4294967295", v));
            }
            return ArgValue{static_cast<std::uint32_t>(*u)};
        }
        case ArgKind::Unsigned: {
            auto u = as_unsigned(v);
            if (!u) return base::fail(expected("a whole number of 0 or more", v));
            return ArgValue{*u};
        }
        case ArgKind::Number:
        case ArgKind::OptNumber:
            if (!v.is_number()) return base::fail(expected("a number", v));
            return ArgValue{v.get<double>()};
        case ArgKind::Record:
        case ArgKind::OptRecord: {
            // Without a decoder the std::any holds the json::Value itself, so the handler must ask
            // for that type; with one, it holds whatever type the decoder put in.
            if (!arg.decode) return ArgValue{std::any(v)};
            auto decoded = arg.decode(v);
            if (!decoded.ok()) return base::unexpected(std::move(decoded).error());
            return ArgValue{std::move(decoded).value()};
        }
        case ArgKind::Channel: {
            // A null shell gives no channel, so decoding without a shell fails for this kind with
            // the same sentence as a value that is no channel.
            shell::ChannelPtr channel = shell ? shell->channel_from_arg(window, v) : nullptr;
            if (!channel) return base::fail(expected("a message channel of this page", v));
            return ArgValue{std::move(channel)};
        }
    }
    return base::fail("unknown argument kind");
}

// Kinds whose argument may be left out or sent as null. A new optional kind has to be added here
// as well as in decode_value, or its absence is reported as a missing key.
bool optional_kind(ArgKind kind) {
    return kind == ArgKind::OptNumber || kind == ArgKind::OptU32 || kind == ArgKind::OptString ||
           kind == ArgKind::OptRecord;
}

// An exception_ptr can't be inspected directly, so it is rethrown and caught here to reach its
// text. Something thrown that is no std::exception gets a fixed sentence.
std::string exception_text(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "an unknown failure";
    }
}

void answer(shell::Invocation& call, Answer result) {
    if (result.ok()) {
        call.reply->resolve(std::move(result).value());
    } else {
        call.reply->reject(std::move(result).error().message);
    }
}

}  // namespace

// Walks the declared arguments, not the sent ones, so extra keys are ignored. A shell may be null
// when no channel argument has to be decoded.
base::Result<Args> decode_args(const CommandSpec& spec, const json::Value& args, shell::Shell* shell,
                               const std::string& window) {
    Args out;
    for (const ArgSpec& arg : spec.args) {
        const json::Value* value = nullptr;
        if (args.is_object()) {
            auto it = args.find(arg.key);
            if (it != args.end()) value = &*it;
        }
        // An absent key and an explicit null mean the same for an optional kind: both store
        // std::monostate. For a required kind only absence is a missing key; a null goes on to
        // decode_value, where a string argument fails with "expected a string, found null".
        if (value == nullptr || (value->is_null() && optional_kind(arg.kind))) {
            if (optional_kind(arg.kind)) {
                out.add(arg.key, std::monostate{});
                continue;
            }
            return base::fail(missing_key_sentence(spec.name, arg.key));
        }
        auto decoded = decode_value(arg, *value, shell, window);
        if (!decoded.ok()) return base::fail(invalid_args_sentence(spec.name, arg.key, decoded.error().message));
        out.add(arg.key, std::move(decoded).value());
    }
    return out;
}

// The map's keys and pointers refer into the table's rows rather than copying them. If two rows
// share a name, emplace keeps the first.
Dispatcher::Dispatcher(shell::Shell& shell, std::span<const CommandSpec> table, std::shared_ptr<Runtime> runtime)
    : shell_(shell), runtime_(std::move(runtime)) {
    for (const CommandSpec& spec : table) by_name_.emplace(spec.name, &spec);
}

void Dispatcher::install() {
    // The handler captures a bare `this`, so the dispatcher must live as long as the shell may
    // call it.
    shell_.set_command_handler([this](shell::Invocation call) { handle_invoke(std::move(call)); });
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// True means only that the name was known. The call may still be rejected later, by admit, the
// handler or a refused submit.
bool Dispatcher::handle_invoke(shell::Invocation call) {
    const CommandSpec* spec = find(call.command);
    if (spec == nullptr) {
        call.reply->reject(not_found_sentence(call.command));
        return false;
    }
    switch (spec->mode) {
        case Mode::Main:
            run(*spec, call);
            break;
        case Mode::Task:
        case Mode::TaskJob: {
            // The call is moved into the task because this function returns before the task runs;
            // `spec` is copied as a pointer to its table row. The lambda is mutable so that
            // run_job can take the call over.
            auto started = runtime_->tasks.submit([this, spec, call = std::move(call)]() mutable {
                if (spec->mode == Mode::Task) {
                    run(*spec, call);
                } else {
                    run_job(*spec, std::move(call));
                }
            });
            // A refused submit drops the call; its responder rejects it.
            (void)started;
            break;
        }
    }
    return true;
}

// Decodes the inputs and runs the handler on the current thread.
std::optional<Args> Dispatcher::admit(const CommandSpec& spec, shell::Invocation& call) {
    // Checked before decoding, so a call lacking its window gets this sentence even when its
    // arguments are wrong too.
    if (spec.takes_window && call.window.empty()) {
        call.reply->reject(no_window_sentence());
        return std::nullopt;
    }
    auto args = decode_args(spec, call.args, &shell_, call.window);
    if (!args.ok()) {
        call.reply->reject(args.error().message);
        return std::nullopt;
    }
    return std::move(args).value();
}

void Dispatcher::run(const CommandSpec& spec, shell::Invocation& call) {
    auto args = admit(spec, call);
    // admit has already rejected the call, so answering again here would be a second answer.
    if (!args) return;
    CommandContext context{shell_, spec.name, call.window, std::move(*args)};
    // Serves both the main thread and task workers. Catching everything turns a throwing handler
    // into a rejection instead of letting the exception escape into the caller.
    try {
        answer(call, spec.handler(context));
    } catch (...) {
        std::string why = exception_text(std::current_exception());
        LOG_ERROR("purrlocke_lib", "command {} failed: {}", spec.name, why);
        call.reply->reject(why);
    }
}

// On a task worker: decodes, then hands the handler to the blocking pool as
// one job; the job answers the call, so the task never waits for it.
void Dispatcher::run_job(const CommandSpec& spec, shell::Invocation call) {
    auto args = admit(spec, call);
    if (!args) return;
    // A separate copy of the reply is kept because the job takes its own, and a refused submit
    // must still be answered at the end of this function.
    auto reply = call.reply;
    bool queued = runtime_->blocking.submit(
        [this, &spec, window = std::move(call.window), args = std::move(*args), reply]() mutable {
            CommandContext context{shell_, spec.name, std::move(window), std::move(args)};
            try {
                Answer result = spec.handler(context);
                if (result.ok()) {
                    reply->resolve(std::move(result).value());
                } else {
                    reply->reject(std::move(result).error().message);
                }
            } catch (...) {
                std::string why = "The job failed: " + exception_text(std::current_exception());
                LOG_ERROR("purrlocke_lib", "command {}: {}", spec.name, why);
                reply->reject(why);
            }
        });
    if (!queued) reply->reject("The job was cancelled because Purrlocke is shutting down.");
}

}  // namespace commands

// What one command is: its name, the arguments it declares, where it runs
// and which area answers it. The program's commands are listed in one
// table (command_table.cpp); the dispatcher (dispatcher.h) serves them.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "shell/shell.h"

namespace commands {

// Where a command's handler runs.
enum class Mode {
    Main,     // synchronously on the main thread
    Task,     // on a worker of the task pool; the main thread does not wait
    TaskJob,  // started as a task, its work run as one job on the blocking pool
};

// The area that answers a command.
enum class Owner { Core, Library, Presence, Manager, Care, Buddy, Game, Sysmon, Update };

std::string_view owner_name(Owner owner);

enum class ArgKind {
    String,
    StringList,
    Bool,
    U32,
    Unsigned,  // 64-bit
    Number,    // any JSON number, as a double
    OptNumber,
    OptU32,
    OptString,
    Record,    // decoded by the argument's own decoder
    OptRecord, // the same, or absent / null
    Channel,   // a page-made message channel
};

// Decodes a named record (a JSON object, or a string for small enumerations)
// into its type, held in the std::any. The error is the decoder's description
// of the problem, without the command or key.
using RecordDecoder = base::Result<std::any> (*)(const json::Value& value);

struct ArgSpec {
    std::string_view key;  // the camelCase key in the arguments object
    ArgKind kind;
    RecordDecoder decode = nullptr;  // ArgKind::Record and OptRecord only
};

// One decoded argument. Optional kinds that were absent or null hold monostate.
using ArgValue = std::variant<std::monostate, std::string, std::vector<std::string>, bool, std::uint32_t,
                              std::uint64_t, double, std::any, shell::ChannelPtr>;

// The decoded arguments of one call, in the order the command declares them.
class Args {
public:
    void add(std::string_view key, ArgValue value) { values_.emplace_back(key, std::move(value)); }

    const std::string& string(std::string_view key) const { return get<std::string>(key); }
    const std::vector<std::string>& strings(std::string_view key) const { return get<std::vector<std::string>>(key); }
    bool boolean(std::string_view key) const { return get<bool>(key); }
    std::uint32_t u32(std::string_view key) const { return get<std::uint32_t>(key); }
    std::uint64_t unsigned64(std::string_view key) const { return get<std::uint64_t>(key); }
    double number(std::string_view key) const { return get<double>(key); }
    const shell::ChannelPtr& channel(std::string_view key) const { return get<shell::ChannelPtr>(key); }
    std::optional<double> opt_number(std::string_view key) const { return opt<double>(key); }
    std::optional<std::uint32_t> opt_u32(std::string_view key) const { return opt<std::uint32_t>(key); }
    std::optional<std::string> opt_string(std::string_view key) const { return opt<std::string>(key); }
    // The record as its decoder made it: args.record<settings::Settings>("settings").
    template <typename T>
    const T& record(std::string_view key) const {
        return *std::any_cast<T>(&get<std::any>(key));
    }
    // An optional record: null when it was absent or null.
    template <typename T>
    const T* opt_record(std::string_view key) const {
        const auto* held = std::get_if<std::any>(&find(key));
        return held ? std::any_cast<T>(held) : nullptr;
    }

private:
    const ArgValue& find(std::string_view key) const;
    template <typename T>
    const T& get(std::string_view key) const { return std::get<T>(find(key)); }
    template <typename T>
    std::optional<T> opt(std::string_view key) const {
        const ArgValue& v = find(key);
        if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
        return std::get<T>(v);
    }

    std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// Everything a handler gets: the shell (the application handle, from which
// the managed AppState is reached), the calling window's label and the
// decoded arguments.
struct CommandContext {
    shell::Shell& shell;
    std::string_view command;
    std::string window;
    Args args;
};

// A handler's answer: the JSON result (null when it has none), or the one
// sentence the page shows.
using Answer = base::Result<json::Value>;
using Handler = Answer (*)(CommandContext& context);

struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    Mode mode = Mode::Main;
    Owner owner = Owner::Core;
    bool takes_window = false;  // the handler needs the calling window
    Handler handler = nullptr;
};

}  // namespace commands

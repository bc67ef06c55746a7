/*
 * Turns the permission data and the command table into one map from a key to the window patterns
 * granted it, then answers lookups against that map. CommandGrants::build checks the data and
 * fills the map; the other methods only read it, and check compares labels through glob_match.
 * app_command_grants holds the one shared instance and permission_check wraps it for the shell.
 * Commands are keyed by their table spelling ("add_starters", not "add-starters"), while window
 * and menu operations carry a prefix, so the kinds can share the map.
 */
#include "commands/permissions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "commands/command_table.h"
#include "commands/permissions_data.h"

namespace commands {

std::string kebab_case(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

std::string allow_permission(std::string_view command) { return "allow-" + kebab_case(command); }
std::string deny_permission(std::string_view command) { return "deny-" + kebab_case(command); }
std::string window_operation_key(std::string_view operation) { return fmt::format("window:{}", operation); }
std::string menu_operation_key(std::string_view operation) { return fmt::format("menu:{}", operation); }
std::string refusal_sentence(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

bool glob_match(std::string_view pattern, std::string_view label) {
    // Iterative matcher with one backtrack point for the last '*'.
    std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        // The star is tested before the literal match, so a '*' in the pattern stays a wildcard
        // even where the label itself holds a '*'.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character and tries again behind it. For "a*bc" on
            // "abbc" the star first takes nothing, 'c' then fails on the second 'b', and the retry
            // from there matches to the end.
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over after the label ran out is a mismatch unless it was only stars: "pet-*"
    // matches "pet-", but "pet-a" does not.
    return p == pattern.size();
}

base::Result<CommandGrants> CommandGrants::build(std::string_view permissions_json,
                                                 std::span<const CommandSpec> table) {
    auto parsed = json::read(permissions_json);
    if (!parsed.ok()) return base::fail("the permission tables do not parse: " + parsed.error().message);
    const json::Value& data = *parsed;
    // Each contains test stands before the [] on the same key, because [] on a const value needs
    // the key to exist.
    if (!data.is_object() || !data.contains("sets") || !data["sets"].is_object() || !data.contains("windows") ||
        !data["windows"].is_array()) {
        return base::fail("the permission tables need an object of sets and a list of windows");
    }

    // The catalogue: one allow- and one deny-permission per command.
    std::unordered_map<std::string, std::string_view> allow;  // permission -> command
    // Kept apart from the allow map so that a deny-permission in a set gets its own error instead
    // of being called unknown.
    std::set<std::string> deny;
    for (const CommandSpec& spec : table) {
        allow.emplace(allow_permission(spec.name), spec.name);
        deny.insert(deny_permission(spec.name));
    }

    CommandGrants out;
    for (const CommandSpec& spec : table) out.command_keys_.emplace_back(spec.name);

    for (const json::Value& window : data["windows"]) {
        if (!window.is_object() || !window.contains("label") || !window["label"].is_string() ||
            !window.contains("commands") || !window["commands"].is_string()) {
            return base::fail("a window grant needs a label and a command set");
        }
        std::string label = window["label"].get<std::string>();
        std::string set_name = window["commands"].get<std::string>();
        // A set is looked up only when a window names it, so the members of a set that no window
        // uses are never checked.
        if (!data["sets"].contains(set_name) || !data["sets"][set_name].is_array()) {
            return base::fail(fmt::format("the window {} names the unknown permission set {}", label, set_name));
        }
        // Fresh for each window entry: a permission listed twice in a set gives that window one
        // grant, while two windows using the same set each get their own.
        std::set<std::string_view> seen;
        for (const json::Value& member : data["sets"][set_name]) {
            if (!member.is_string()) return base::fail(fmt::format("the set {} holds a non-text member", set_name));
            std::string permission = member.get<std::string>();
            if (deny.contains(permission)) {
                return base::fail(fmt::format("the set {} uses the deny-permission {}", set_name, permission));
            }
            auto it = allow.find(permission);
            if (it == allow.end()) {
                return base::fail(fmt::format("the set {} names the unknown permission {}", set_name, permission));
            }
            if (!seen.insert(it->second).second) continue;
            out.grants_[std::string(it->second)].push_back({label});
        }
        // Both operation lists may be absent, which grants none. Their names are not compared with
        // any catalogue, unlike the set members above.
        if (window.contains("windowOperations")) {
            for (const json::Value& op : window["windowOperations"]) {
                if (!op.is_string()) return base::fail("a window operation must be a text");
                out.grants_[window_operation_key(op.get<std::string>())].push_back({label});
            }
        }
        if (window.contains("menuOperations")) {
            for (const json::Value& op : window["menuOperations"]) {
                if (!op.is_string()) return base::fail("a menu operation must be a text");
                out.grants_[menu_operation_key(op.get<std::string>())].push_back({label});
            }
        }
    }
    // Reached only when every entry passed; an error returns earlier and drops the partly filled
    // map.
    return out;
}

// Refusal is the default: a key without grants and a key whose patterns all miss the label give
// the same sentence. Operation keys such as "window:close" can be checked here too.
base::Status CommandGrants::check(std::string_view command, std::string_view window) const {
    auto it = grants_.find(std::string(command));
    if (it != grants_.end()) {
        for (const CommandGrant& grant : it->second) {
            if (glob_match(grant.window_pattern, window)) return {};
        }
    }
    return base::fail(refusal_sentence(command));
}

// The pointer leads into this object's map, so it must not outlive the object. A null result means
// that the key has no grant at all.
const std::vector<CommandGrant>* CommandGrants::grants(std::string_view key) const {
    auto it = grants_.find(std::string(key));
    return it == grants_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandGrants::keys() const {
    std::vector<std::string> out;
    out.reserve(grants_.size());
    for (const auto& [key, _] : grants_) out.push_back(key);
    // The hash map has no useful order of its own; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> CommandGrants::commands_for(std::string_view window) const {
    std::vector<std::string> out;
    // Walks the table's names rather than the map, which leaves out the window and menu operation
    // keys.
    for (const std::string& name : command_keys_) {
        if (check(name, window).ok()) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string_view permissions_json() { return kPermissionsJson; }

const CommandGrants& app_command_grants() {
    // A function-local static is initialised once, even when several threads make the first call
    // together. The function returns a reference and has no way to report an error, hence the
    // abort.
    static const CommandGrants grants = [] {
        auto built = CommandGrants::build(permissions_json(), command_table());
        if (!built.ok()) {
            std::fprintf(stderr, "Purrlocke cannot start: %s\n", built.error().message.c_str());
            std::abort();
        }
        return std::move(built).value();
    }();
    return grants;
}

shell::PermissionCheck permission_check() {
    // Fetching the grants here, not inside the lambda, makes bad data stop the program when the
    // check is created. The captured reference stays valid because the grants are static.
    const CommandGrants& grants = app_command_grants();
    // The shell gives the window first and check takes the command first. Both are strings, so
    // mixing them up would still compile.
    return [&grants](const std::string& window, const std::string& command) { return grants.check(command, window); };
}

}  // namespace commands

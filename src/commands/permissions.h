// Which window may call which command.
//
// The tables are data (config/permissions.json, compiled in): permission
// sets of allow-permissions ("allow-get-snapshot"), and one grant per window
// kind naming its label pattern, page, command set and extra window
// operations. From them and the command table the program derives one map,
// command key to grants, which is all the check at run time reads.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "commands/command.h"
#include "shell/shell.h"

namespace commands {

// "add_starters" -> "add-starters".
std::string kebab_case(std::string_view command);
std::string allow_permission(std::string_view command);  // "allow-add-starters"
std::string deny_permission(std::string_view command);   // "deny-add-starters"

// `*` matches any run of characters (also none); every other character
// matches itself; the whole label must be consumed.
bool glob_match(std::string_view pattern, std::string_view label);

// One grant of a command: pages of the program's own origin (the shell
// drops calls from any other page before asking), in windows whose label
// matches `window_pattern`.
struct CommandGrant {
    std::string window_pattern;
    bool operator==(const CommandGrant&) const = default;
};

// Window operations a page may ask of its own window are keyed like this.
std::string window_operation_key(std::string_view operation);  // "window:close"
// Native menus a page may pop up over its window: "menu:popup".
std::string menu_operation_key(std::string_view operation);

class CommandGrants {
public:
    // Builds the map from the permission data, checked against the command
    // table: every set member must be the allow-permission of a known command.
    static base::Result<CommandGrants> build(std::string_view permissions_json, std::span<const CommandSpec> table);

    // Allowed, or "Command {} not allowed by ACL".
    base::Status check(std::string_view command, std::string_view window) const;

    const std::vector<CommandGrant>* grants(std::string_view key) const;
    std::vector<std::string> keys() const;
    // The program commands `window` may call, sorted by name.
    std::vector<std::string> commands_for(std::string_view window) const;

private:
    std::unordered_map<std::string, std::vector<CommandGrant>> grants_;
    std::vector<std::string> command_keys_;
};

std::string refusal_sentence(std::string_view command);

// The compiled-in permission data.
std::string_view permissions_json();

// The program's grants, built once from the compiled-in data and the command
// table; bad data stops the program at its first use.
const CommandGrants& app_command_grants();

// The check to install with shell::Shell::set_permission_check.
shell::PermissionCheck permission_check();

}  // namespace commands

/*
 * Checks which window may call which command, first on the grant table itself and then through a
 * shell that has the commands installed. The tests on the app's own grants compare them with
 * command_table() and served_commands(), so a command added on one side alone fails here. Others
 * hand small tables to CommandGrants::build or call glob_match directly, and the last one sends
 * calls through MemoryShell to see that a refusal there carries the text grants.check gives.
 */
#include "commands/permissions.h"

#include <set>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "shell/memory_shell.h"

namespace commands {
namespace {

// Collapses repeated names, so a caller that cares about repeats has to compare the set's size
// with the table's.
std::set<std::string> names_of(std::span<const CommandSpec> table) {
    std::set<std::string> out;
    for (const auto& spec : table) out.emplace(spec.name);
    return out;
}

TEST(Permissions, EveryGrantedCommandExistsAndEveryCommandIsGranted) {
    const CommandGrants& grants = app_command_grants();
    std::set<std::string> table = names_of(command_table());
    EXPECT_EQ(table.size(), command_table().size()) << "command names repeat";

    // A window or menu operation is granted only where the program serves it.
    const std::set<std::string> served = names_of(served_commands());
    std::set<std::string> granted;
    for (const std::string& key : grants.keys()) {
        // Keys with these prefixes are looked up among the served commands and then skipped.
        // Without the continue they would be looked up in the command table as well.
        if (key.starts_with("window:") || key.starts_with("menu:")) {
            EXPECT_TRUE(served.contains(key)) << key << " is granted but nothing serves it";
            continue;
        }
        granted.insert(key);
        EXPECT_TRUE(table.contains(key)) << key << " is granted but no command";
    }
    // The loop above shows that each plain grant has a command; this one shows the reverse, so the
    // two sets are equal.
    for (const std::string& name : table) EXPECT_TRUE(granted.contains(name)) << name << " is granted to no window";
}

TEST(Permissions, OnlyTheManagerPopsUpItsOwnMenus) {
    const CommandGrants& grants = app_command_grants();
    EXPECT_TRUE(grants.check("menu:popup", "manager").ok());
    for (const char* other : {"pet-0a1b2c3d", "card", "capture"})
        EXPECT_EQ(grants.check("menu:popup", other).error().message, "Command menu:popup not allowed by ACL") << other;
}

TEST(Permissions, EachWindowKindMayCallExactlyItsPagesCommands) {
    const CommandGrants& grants = app_command_grants();
    using Names = std::vector<std::string>;
    // Vectors are compared, so order counts as well as content: commands_for has to answer in the
    // alphabetical order used here.
    EXPECT_EQ(grants.commands_for("capture"), (Names{"buddy_action", "capture_hide", "capture_init", "notes_save"}));
    EXPECT_EQ(grants.commands_for("card"), (Names{"buddy_action", "card_action", "card_fit", "card_init"}));
    EXPECT_EQ(grants.commands_for("pet-0a1b2c3d"),
              (Names{"pet_care", "pet_collect", "pet_context_menu", "pet_hover", "pet_init", "pet_log", "pet_nudge",
                     "pet_persist", "pet_ready", "pet_set_frame", "pet_set_interactive", "pet_set_scale", "pet_walk",
                     "pet_walk_stop"}));
    // The manager gets every command that no other page owns, and the two
    // it shares with the capture and card pages.
    std::set<std::string> expected = names_of(command_table());
    // A command that is new in the table counts as the manager's unless it is added to this list,
    // which leaves out the shared buddy_action and notes_save. Window and menu keys granted to the
    // manager do not show up in commands_for.
    for (const char* other : {"capture_init", "capture_hide", "card_init", "card_action", "card_fit", "pet_init",
                              "pet_ready", "pet_set_frame", "pet_walk", "pet_walk_stop", "pet_set_interactive",
                              "pet_context_menu", "pet_set_scale", "pet_persist", "pet_log", "pet_hover", "pet_care",
                              "pet_collect", "pet_nudge"}) {
        expected.erase(other);
    }
    Names manager = grants.commands_for("manager");
    EXPECT_EQ(std::set<std::string>(manager.begin(), manager.end()), expected);
    // The set above would hide a repeated name, the vector's size does not. The list takes 19
    // names away, so the table holds 69; a further manager command means raising the 50.
    EXPECT_EQ(manager.size(), 50u);
}

struct AccessCase {
    std::string window;
    std::string command;
    bool allowed;
};

TEST(Permissions, LabelsAndNamesAreMatchedExactly) {
    const std::vector<AccessCase> cases = {
        {"pet-0a1b2c3d", "pet_init", true},
        {"pet-0a1b2c3d", "get_snapshot", false},
        {"pet-", "pet_ready", true},             // the glob's star matches nothing too
        {"pet", "pet_ready", false},             // no hyphen: no pattern
        {"petx0a1b2c3d", "pet_ready", false},
        {"pet_0a1b2c3d", "pet_ready", false},
        {"Pet-0a1b2c3d", "pet_ready", false},
        {"manager", "pet_ready", false},         // refused before any dispatch
        {"manager2", "get_snapshot", false},     // only the exact label
        {"Manager", "get_snapshot", false},
        {"card", "buddy_action", true},
        {"capture", "buddy_action", true},
        {"manager", "buddy_action", true},
        {"pet-0a1b2c3d", "buddy_action", false},
        {"capture", "notes_save", true},
        {"manager", "notes_save", true},
        {"card", "notes_save", false},
        {"manager", "get_snapshots", false},     // a mistyped name
        {"manager", "GET_SNAPSHOT", false},
        {"", "get_snapshot", false},
        {"manager", "window:close", true},
        {"manager", "window:minimize", false},  // the window manager's own buttons do that
        {"manager", "window:destroy", false},
        {"manager", "window:start-dragging", true},
        {"capture", "window:close", false},
        {"pet-0a1b2c3d", "window:start-dragging", false},
    };
    const CommandGrants& grants = app_command_grants();
    for (const auto& c : cases) {
        // The command comes first and the label second, the reverse of the order in a row. Both
        // are strings, so a swap would still compile.
        auto status = grants.check(c.command, c.window);
        EXPECT_EQ(status.ok(), c.allowed) << c.window << " " << c.command;
        if (!status.ok()) {
            // A mistyped command, an unknown window and a command kept from this window all get
            // the same text, which names the command alone.
            EXPECT_EQ(status.error().message, "Command " + c.command + " not allowed by ACL");
        }
    }
}

TEST(Permissions, GlobMatching) {
    struct Case {
        const char* pattern;
        const char* label;
        bool match;
    };
    // In "abcbc" the star has to take "bcb": a matcher that settled for the first c would leave
    // "bc" over and fail. "axxbyy" fails because no c follows the b.
    for (const Case& c : std::vector<Case>{{"pet-*", "pet-1", true}, {"pet-*", "pet-", true},
                                           {"pet-*", "pet", false}, {"*", "", true},
                                           {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false},
                                           {"a*c", "abcbc", true}, {"manager", "manager", true},
                                           {"manager", "manage", false}, {"", "x", false}}) {
        EXPECT_EQ(glob_match(c.pattern, c.label), c.match) << c.pattern << " ~ " << c.label;
    }
}

TEST(Permissions, BadTablesAreRefusedWhenBuilt) {
    const std::vector<CommandSpec> table = {{"get_snapshot", {}}, {"pet_init", {}}};
    // The windows part stays fixed and gives the manager the set "m"; a case varies the sets
    // alone.
    auto build = [&](std::string_view sets) {
        return CommandGrants::build(std::string(R"({"sets":)") + std::string(sets) +
                                        R"(,"windows":[{"label":"manager","commands":"m"}]})",
                                    table);
    };
    // The grant is written with hyphens and an allow- prefix for the command get_snapshot. The
    // refused tables below have, in turn, an unknown command, a deny- entry, the bare command
    // name, no set "m" for the window to use, and text that is not JSON.
    EXPECT_TRUE(build(R"({"m":["allow-get-snapshot"]})").ok());
    EXPECT_FALSE(build(R"({"m":["allow-get-snapshots"]})").ok());
    EXPECT_FALSE(build(R"({"m":["deny-get-snapshot"]})").ok());
    EXPECT_FALSE(build(R"({"m":["get_snapshot"]})").ok());
    EXPECT_FALSE(build(R"({"other":["allow-get-snapshot"]})").ok());
    EXPECT_FALSE(CommandGrants::build("{", table).ok());
}

TEST(Permissions, TheShellRefusesForbiddenCallsBeforeTheDispatcherSeesThem) {
    shell::MemoryShell shell;
    install_commands(shell);

    auto refused = shell.call_and_wait("pet-0a1b2c3d", "get_snapshot");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Command get_snapshot not allowed by ACL");

    // The leg is in array form with all 16 fields. It decodes, so the error is the command's own
    // refusal and shows that the call got past the grants.
    auto walk = shell.call_and_wait("pet-0a1b2c3d", "pet_walk", json::read(R"({"leg":[1,[0,0,0,0,0,0,0],0,1,60,8,false,12,null,100,0,1920,20,20,48,900]})").value());
    EXPECT_EQ(walk.error, "pets walk in their own pages here");

    // Only the manager may start dragging its own window.
    EXPECT_TRUE(shell.call_and_wait("manager", "window:start-dragging").ok);
    EXPECT_EQ(shell.call_and_wait("card", "window:start-dragging").error,
              "Command window:start-dragging not allowed by ACL");
}

}  // namespace
}  // namespace commands

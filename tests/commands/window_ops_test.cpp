// The manager's own window operations through the real command table and
// permission check.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "shell/memory_shell.h"

namespace commands {
namespace {

TEST(WindowOps, OnlyTheManagerClosesItsOwnWindow) {
    shell::MemoryShell shell;
    install_commands(shell);
    ASSERT_TRUE(shell.create_window({.label = "manager", .page = "index.html"}).ok());
    ASSERT_TRUE(shell.create_window({.label = "card", .page = "card.html"}).ok());

    EXPECT_EQ(shell.call_and_wait("card", "window:close").error, "Command window:close not allowed by ACL");
    EXPECT_TRUE(shell.has_window("card"));

    EXPECT_TRUE(shell.call_and_wait("manager", "window:close").ok);
    shell.drain_main();
    EXPECT_FALSE(shell.has_window("manager"));
    EXPECT_TRUE(shell.has_window("card"));
}

}  // namespace
}  // namespace commands

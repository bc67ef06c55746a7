#include <gtest/gtest.h>

#include "lib/app_context.h"
#include "lib/services.h"
#include "shell/memory_shell.h"

namespace {

TEST(Startup, SetUpOpensTheManagerWindow) {
    auto s = shell::MemoryShell::with_temp_folders();
    ASSERT_TRUE(app::setup_app(*s, app::build_app_context(), {}).ok());
    auto manager = s->window("manager");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->options.page, "index.html");
    EXPECT_EQ(manager->options.title, "Purrlocke");
    EXPECT_EQ(manager->frame.w, 940);
    EXPECT_EQ(manager->frame.h, 620);
    EXPECT_EQ(manager->options.min_width, 820);
    EXPECT_EQ(manager->options.min_height, 520);
}

TEST(Startup, SecondLaunchBringsUpTheManager) {
    auto s = shell::MemoryShell::with_temp_folders();
    app::on_second_instance(*s, {{"--", "settings"}, "/"});
    ASSERT_TRUE(s->has_window("manager"));  // reopened when it was closed
    s->hide_window("manager");
    app::on_second_instance(*s, {{}, "/"});
    EXPECT_EQ(s->window_visible_sync("manager"), true);
    EXPECT_EQ(s->focused_window(), "manager");
}

TEST(Startup, ContextCarriesTheCompiledInParts) {
    auto context = app::build_app_context();
    EXPECT_EQ(context.config->identifier, "com.brackenwolde.purrlocke");
    ASSERT_TRUE(context.assets->find("/index.html"));
    ASSERT_TRUE(context.permissions);
    EXPECT_FALSE(context.permissions("stranger", "get_snapshot").ok());
}

}  // namespace

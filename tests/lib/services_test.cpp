/*
 * Builds the app context once and checks its identifier, its index page and a permission check
 * that refuses a stranger.
 */
#include <gtest/gtest.h>

#include "lib/app_context.h"

namespace {

TEST(Startup, ContextCarriesTheCompiledInParts) {
    auto context = app::build_app_context();
    EXPECT_EQ(context.config->identifier, "com.brackenwolde.purrlocke");
    ASSERT_TRUE(context.assets->find("/index.html"));
    ASSERT_TRUE(context.permissions);
    EXPECT_FALSE(context.permissions("stranger", "get_snapshot").ok());
}

}  // namespace

/*
 * Checks that connecting to a display nobody serves returns an error result.
 */
#include "platform/x_pointer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(XPointer, UnreachableDisplayIsAnError) {
    auto pointer = XPointer::connect(":65000");
    EXPECT_FALSE(pointer.ok());
}

}  // namespace
}  // namespace platform

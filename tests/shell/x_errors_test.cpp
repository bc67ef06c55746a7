// Which X protocol errors the program lives through: those about a resource
// that another client destroyed, or that went with its window; never one
// that could be a fault of the program's own.
#include <gtest/gtest.h>

#include <X11/X.h>

#include <optional>
#include <string_view>
#include <vector>

#include "shell/x_errors.h"

namespace {

using shell::detail::request_key;
using shell::detail::vanished_resource_error;
using shell::detail::XExtension;

// As an Xvfb of Debian 12 numbers them.
const std::vector<XExtension> kExtensions = {
    {"Composite", 142, 0}, {"DAMAGE", 143, 152}, {"XFIXES", 138, 140}, {"RENDER", 139, 142}, {"MIT-SHM", 130, 128},
};

TEST(XErrors, OnlyErrorsAboutAResourceThatWentAwayAreSurvived) {
    const struct {
        int code;
        std::optional<std::string_view> name;
    } cases[] = {
        {BadWindow, "BadWindow"},
        {BadPixmap, "BadPixmap"},
        {BadDrawable, "BadDrawable"},
        {142 + 1, "RenderBadPicture"},
        {152, "BadDamage"},
        // The program's own faults: a wrong value, a mismatch, no memory,
        // an id it never made, a request the server does not know.
        {BadRequest, std::nullopt},
        {BadValue, std::nullopt},
        {BadAtom, std::nullopt},
        {BadMatch, std::nullopt},
        {BadAccess, std::nullopt},
        {BadAlloc, std::nullopt},
        {BadGC, std::nullopt},
        {BadIDChoice, std::nullopt},
        {BadLength, std::nullopt},
        {BadImplementation, std::nullopt},
        // RENDER's other errors (a format, an operator, glyphs), DAMAGE's
        // next code, XFIXES's region and MIT-SHM's segment.
        {142, std::nullopt},
        {142 + 2, std::nullopt},
        {142 + 3, std::nullopt},
        {153, std::nullopt},
        {140, std::nullopt},
        {128, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vanished_resource_error(c.code, kExtensions), c.name) << c.code;
}

TEST(XErrors, AnExtensionErrorIsKnownOnlyByTheDisplaysOwnCodes) {
    // No RENDER on this display: its usual codes are someone else's.
    const std::vector<XExtension> without_render = {{"DAMAGE", 143, 152}, {"XFIXES", 138, 140}};
    EXPECT_EQ(vanished_resource_error(143, without_render), std::nullopt);
    EXPECT_EQ(vanished_resource_error(152, without_render), "BadDamage");
    // A display that numbers them otherwise.
    const std::vector<XExtension> moved = {{"RENDER", 150, 160}};
    EXPECT_EQ(vanished_resource_error(161, moved), "RenderBadPicture");
    EXPECT_EQ(vanished_resource_error(143, moved), std::nullopt);
    // An extension reported without errors of its own names no core error.
    const std::vector<XExtension> no_errors = {{"RENDER", 139, 0}, {"DAMAGE", 143, 0}};
    EXPECT_EQ(vanished_resource_error(BadRequest, no_errors), std::nullopt);
    EXPECT_EQ(vanished_resource_error(0, no_errors), std::nullopt);
    EXPECT_EQ(vanished_resource_error(BadWindow, {}), "BadWindow");
}

TEST(XErrors, RequestsAreNamedByTheirKeyInXlibsErrorDatabase) {
    EXPECT_EQ(request_key(18, 0, kExtensions), "18");  // X_ChangeProperty
    EXPECT_EQ(request_key(127, 0, kExtensions), "127");
    EXPECT_EQ(request_key(139, 4, kExtensions), "RENDER.4");
    EXPECT_EQ(request_key(143, 1, kExtensions), "DAMAGE.1");
    EXPECT_EQ(request_key(200, 3, kExtensions), "");
    EXPECT_EQ(request_key(139, 4, {}), "");
}

}  // namespace

/*
 * Pins the values built into the program: its identity, security policy and updater settings, and
 * the pixels of its default window icon. The tests read the configuration as it is and set nothing
 * up, so a deliberate change to one of these values has to be repeated here.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "json/json.h"

namespace {

TEST(AppConfig, NamesTheProgramAndItsPolicy) {
    const auto& c = config::app_config();
    EXPECT_EQ(c.identifier, "com.brackenwolde.purrlocke");
    EXPECT_EQ(c.product_name, "Purrlocke");
    EXPECT_EQ(config::package_info().version, "0.1.0");
    EXPECT_EQ(config::package_info().description, "Desktop pets that wander your screen");
    // The size is asserted first because the image rule is then fetched by its position, index 3.
    ASSERT_EQ(c.security_policy.size(), 5u);
    for (const auto& d : c.security_policy) EXPECT_NE(d.name, "script-src");
    const auto& img = c.security_policy[3];
    EXPECT_EQ(img.name, "img-src");
    // The leading space makes the gallery's origin a separate, last entry of the source list, not
    // the tail of a longer one.
    EXPECT_TRUE(img.sources.ends_with(" " + c.gallery_origin));
    EXPECT_TRUE(c.gallery_origin.starts_with("https://"));
}

TEST(AppConfig, UpdaterSettingsUseTheUpdatersOwnKeys) {
    auto settings = config::app_config().updater.to_json();
    std::string text = json::write_compact(settings);
    const std::string endpoint = settings["endpoints"][0];
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/latest.json"));
    EXPECT_EQ(settings["endpoints"].size(), 1u);
    EXPECT_EQ(settings["requireSignedVersion"], true);
    EXPECT_EQ(settings["windows"], (json::Value{{"installMode", "passive"}}));
    EXPECT_TRUE(settings.contains("pubkey")) << text;
}

TEST(WindowIcon, IsAFramedPawWithATransparentRing) {
    const auto& px = config::default_window_icon();
    auto at = [&](int x, int y) {
        // Pixels lie row by row, 16 to a row and 4 bytes each. For x 7, y 13 the offset is (13 *
        // 16 + 7) * 4 = 860.
        std::size_t i = (std::size_t(y) * 16 + std::size_t(x)) * 4;
        return std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(at(i, 0)[3], 0);
        EXPECT_EQ(at(i, 15)[3], 0);
        EXPECT_EQ(at(0, i)[3], 0);
        EXPECT_EQ(at(15, i)[3], 0);
    }
    EXPECT_EQ(at(1, 1)[3], 0);  // corners cut off
    EXPECT_EQ(at(14, 14)[3], 0);
    EXPECT_EQ(at(1, 7), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(at(7, 13), (std::array<int, 4>{124, 144, 159, 255}));
    EXPECT_EQ(at(7, 9), (std::array<int, 4>{255, 85, 85, 255}));
    EXPECT_EQ(at(2, 2), (std::array<int, 4>{211, 203, 190, 255}));
}

}  // namespace

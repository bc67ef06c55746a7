// Small pets for import tests: a Codex sheet, a two-frame GIF and WebP, and
// manifest texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "image/image.h"
#include "import/image_builders.h"

namespace testpets {

inline const std::vector<testimg::Colour> kPalette = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}};

inline std::string make_codex_sheet(std::uint8_t shade) {
    image::Rgba sheet = testimg::blank(1536, 1872);
    for (std::uint32_t y = 50; y < 150; ++y)
        for (std::uint32_t x = 60; x < 120; ++x) testimg::put(sheet, x, y, {shade, 60, 30, 255});
    auto encoded = image::encode_png(sheet);
    EXPECT_TRUE(encoded.ok());
    return encoded.ok() ? *encoded : std::string();
}

// A version 1 Codex sheet (1536 × 1872 PNG) with a small figure in the first cell.
inline const std::string& codex_sheet() {
    static const std::string png = make_codex_sheet(90);
    return png;
}

// Another one, told apart by its bytes.
inline const std::string& other_codex_sheet() {
    static const std::string png = make_codex_sheet(200);
    return png;
}

inline std::string animated_gif() {
    return testimg::make_gif(8, 6, kPalette, {testimg::filled(1, 1, 3, 2, 1), testimg::filled(2, 2, 3, 3, 2)});
}

inline std::string animated_webp() {
    image::Rgba a = testimg::blank(5, 5), b = testimg::blank(5, 5);
    testimg::put(a, 1, 1, {255, 0, 0, 255});
    testimg::put(b, 3, 3, {0, 0, 255, 255});
    return testimg::make_webp({{a, 50}, {b, 50}});
}

// A manifest with a member of another program's, which an import drops.
inline std::string manifest(std::string_view id, std::string_view name, std::string_view sheet = "spritesheet.png") {
    return "{\"id\":\"" + std::string(id) + "\",\"displayName\":\"" + std::string(name) + "\",\"spritesheetPath\":\"" +
           std::string(sheet) + "\",\"extra\":{\"kept\":false}}";
}

}  // namespace testpets

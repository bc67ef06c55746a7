// Sprite sheets and pet folders made in code for the library tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "image/builders.h"
#include "image/image.h"
#include "library/test_files.h"

namespace library::testing {

using image::Rgba;

// A transparent Codex sheet of 9 (v1) or 11 (v2) rows.
inline Rgba codex_sheet(std::uint32_t rows) { return image::testing::solid(1536, rows * 208, 0); }

inline void fill(Rgba& sheet, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                 std::uint32_t rgba = 0x804020FF) {
    for (std::uint32_t yy = y; yy < y + h; ++yy)
        for (std::uint32_t xx = x; xx < x + w; ++xx) image::testing::put(sheet, xx, yy, rgba);
}

// A box figure in cell (col, row) of a Codex sheet, in cell coordinates.
inline void box(Rgba& sheet, std::uint32_t row, std::uint32_t col, std::uint32_t x, std::uint32_t y,
                std::uint32_t w, std::uint32_t h, std::uint32_t rgba = 0x804020FF) {
    fill(sheet, col * 192 + x, row * 208 + y, w, h, rgba);
}

// A slanted figure: its top lies `lean` pixels right of its bottom (negative
// leans left); `mirror` draws the horizontal mirror image.
inline void slanted(Rgba& sheet, std::uint32_t row, std::uint32_t col, int lean, bool mirror = false) {
    for (int y = 30; y < 200; ++y) {
        int shift = lean * (200 - y) / 170;
        for (int x = 80 + shift; x < 112 + shift; ++x) {
            int cx = mirror ? 191 - x : x;
            image::testing::put(sheet, col * 192 + static_cast<std::uint32_t>(cx), row * 208 + static_cast<std::uint32_t>(y),
                                0x336699FF);
        }
    }
}

// Writes <parent>/<name>/pet.json and the sheet file; returns the folder.
inline std::filesystem::path write_pet(const std::filesystem::path& parent, const std::string& name,
                                       const std::string& pet_json, const std::string& sheet_bytes,
                                       const std::string& sheet_name = "spritesheet.png") {
    std::filesystem::path dir = parent / name;
    std::filesystem::create_directories(dir);
    write_bytes(dir / "pet.json", pet_json);
    if (!sheet_name.empty()) write_bytes(dir / sheet_name, sheet_bytes);
    return dir;
}

inline std::string manifest(const std::string& id, const std::string& name,
                            const std::string& sheet = "spritesheet.png", const std::string& extra = "") {
    return "{\"id\":\"" + id + "\",\"displayName\":\"" + name + "\",\"spritesheetPath\":\"" + sheet + "\"" + extra + "}";
}

// A version 2 sheet with an idle figure, shared by many tests (made once).
inline const std::string& v2_png() {
    static const std::string bytes = [] {
        Rgba s = codex_sheet(11);
        box(s, 0, 0, 60, 40, 70, 160);
        box(s, 0, 1, 62, 42, 70, 158);
        slanted(s, 1, 0, 30);
        slanted(s, 2, 0, 30, true);
        return image::testing::png(s);
    }();
    return bytes;
}

}  // namespace library::testing

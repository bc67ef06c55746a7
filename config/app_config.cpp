/*
 * Builds the program's compiled-in facts and hands out const references to them. The configuration
 * and the package info are function-local statics, made on the first call and kept until exit, so
 * callers may hold on to the references. The icon is painted at compile time from a character
 * drawing and needs no start-up work. For the updater, just the endpoint and key are filled in
 * here; the other settings keep their defaults from the struct.
 */
#include "config/app_config.h"

#include "config/build_settings.h"

namespace config {

json::Value UpdaterSettings::to_json() const {
    json::Value out = json::Value::object();
    out["endpoints"] = endpoints;
    out["pubkey"] = pubkey;
    out["requireSignedVersion"] = require_signed_version;
    out["windows"] = {{"installMode", windows_install_mode}};
    return out;
}

const AppConfig& app_config() {
    // C++ runs this initialiser once even when several threads arrive together; the others wait
    // for it. The lambda allows filling the object field by field and still keeping it const.
    static const AppConfig config = [] {
        AppConfig c;
        c.identifier = std::string(kIdentifier);
        c.product_name = std::string(kProductName);
        c.gallery_origin = PURRLOCKE_GALLERY_ORIGIN;
        c.gallery_name = PURRLOCKE_GALLERY_NAME;
        // img-src reads c.gallery_origin, so the origin must be assigned before this; otherwise
        // the policy would block the gallery's pictures.
        c.security_policy = {
            {"connect-src", "'self' ipc: http://ipc.localhost purrlocke: http://purrlocke.localhost"},
            {"default-src", "'self'"},
            {"font-src", "'self' data:"},
            {"img-src", "'self' data: blob: purrlocke: http://purrlocke.localhost " + c.gallery_origin},
            {"style-src", "'self' 'unsafe-inline'"},
        };
        c.updater.endpoints = {std::string("https://") + PURRLOCKE_UPDATE_HOST + "/latest.json"};
        c.updater.pubkey = PURRLOCKE_UPDATE_PUBKEY;
        return c;
    }();
    return config;
}

const PackageInfo& package_info() {
    static const PackageInfo info{std::string(kProductName), PURRLOCKE_VERSION, "Desktop pets that wander your screen"};
    return info;
}

namespace {

// The paw, one character per pixel: '.' transparent, 'k' black outline,
// 'b' beige tile, 'r' red paw, 'g' the tile's grey-blue bottom row.
constexpr const char* kIconArt[kIconSize] = {
    "................",
    "..kkkkkkkkkkkk..",
    ".kbbbkkbbkkbbbk.",
    ".kbbkrrkkrrkbbk.",
    ".kbkkrrkkrrkkbk.",
    ".kkrrkkbbkkrrkk.",
    ".kkrrkkkkkkrrkk.",
    ".kbkkkrrrrkkkbk.",
    ".kbbkrrrrrrkbbk.",
    ".kbkrrrrrrrrkbk.",
    ".kbkrrrrrrrrkbk.",
    ".kbbkrrkkrrkbbk.",
    ".kbbbkkbbkkbbbk.",
    ".kggggggggggggk.",
    "..kkkkkkkkkkkk..",
    "................",
};

constexpr std::array<std::uint8_t, kIconSize * kIconSize * 4> paint_icon() {
    std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            std::uint8_t r = 0, g = 0, b = 0, a = 255;
            // 'k' keeps the opaque black set above; a character without a case of its own becomes
            // transparent.
            switch (kIconArt[y][x]) {
            case 'k': break;
            case 'b': r = 211, g = 203, b = 190; break;
            case 'r': r = 255, g = 85, b = 85; break;
            case 'g': r = 124, g = 144, b = 159; break;
            default: a = 0; break;
            }
            // Row by row, four bytes a pixel: x = 2, y = 1 gives (1 * 16 + 2) * 4 = 72, so bytes
            // 72 to 75 hold that pixel.
            std::size_t at = (std::size_t(y) * kIconSize + std::size_t(x)) * 4;
            px[at] = r, px[at + 1] = g, px[at + 2] = b, px[at + 3] = a;
        }
    }
    return px;
}

// Evaluated by the compiler, so a missing row in the drawing fails the build.
constexpr auto kIcon = paint_icon();

}  // namespace

const std::array<std::uint8_t, kIconSize * kIconSize * 4>& default_window_icon() { return kIcon; }

}  // namespace config

// What the program knows about itself before any window exists: its
// identity, the security policy every page is served under, the updater's
// settings and the default window icon. Constant for the life of the process;
// any thread may read it without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace config {

// Names the program's folders under the per-user data folders.
inline constexpr std::string_view kIdentifier = "com.brackenwolde.purrlocke";
inline constexpr std::string_view kProductName = "Purrlocke";

// One directive of a content security policy: its name and its sources as
// one space-separated text.
struct Directive {
    std::string name;
    std::string sources;
    bool operator==(const Directive&) const = default;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // one: https://<update host>/latest.json
    std::string pubkey;                  // empty when the build supplied no key
    bool require_signed_version = true;
    std::string windows_install_mode = "passive";

    // The updater's own keys: endpoints, pubkey, requireSignedVersion, windows.installMode.
    json::Value to_json() const;
};

struct PackageInfo {
    std::string name;
    std::string version;  // semantic version
    std::string description;
};

struct AppConfig {
    std::string identifier;
    std::string product_name;
    // The five directives of every page. There is no script-src here: the
    // page server adds it with the script hashes when it serves a page.
    std::vector<Directive> security_policy;
    // The page server may add script hashes and style nonces to a page's policy.
    bool asset_policy_changes = true;
    std::string gallery_origin;  // https origin of the online pet gallery
    std::string gallery_name;    // the gallery as users know it, e.g. "the pet gallery"
    UpdaterSettings updater;
};

const AppConfig& app_config();
const PackageInfo& package_info();

inline constexpr int kIconSize = 16;
// The paw icon every window gets unless it brings its own: 16 × 16 pixels,
// 8-bit RGBA, rows top to bottom.
const std::array<std::uint8_t, kIconSize * kIconSize * 4>& default_window_icon();

}  // namespace config

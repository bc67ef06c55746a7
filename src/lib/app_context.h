// The application context: everything compiled into the program that the
// shell needs before any window exists. Built once at start, then read-only.
#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_table.h"
#include "config/app_config.h"
#include "shell/shell.h"

namespace app {

struct AppContext {
    const config::AppConfig* config = nullptr;
    const config::PackageInfo* package = nullptr;
    const std::array<std::uint8_t, config::kIconSize * config::kIconSize * 4>* window_icon = nullptr;
    const assets::AssetTable* assets = nullptr;
    // Which window may call which command.
    shell::PermissionCheck permissions;
};

AppContext build_app_context();

}  // namespace app

// settings.json: saving and loading the settings record.
#pragma once

#include <filesystem>

#include "persist/store.h"
#include "settings/settings.h"

namespace state {
struct AppState;
}

namespace persist {

// Writes the record (two-space pretty form) through the saver.
void save_settings(const std::filesystem::path& path, const settings::Settings& settings);

// Copies the state's settings under their lock and saves the copy; saves of
// concurrent changes leave the newest record on disk. Returns the copy
// saved, for the caller to announce.
settings::Settings save_current_settings(state::AppState& state);

// Loads settings.json with recovery. When the locale is not metric and the
// file's own text holds no "water" key, the water amounts become the ounce
// amounts.
settings::Settings load_settings(const std::filesystem::path& path, bool metric, LoadOutcome* outcome = nullptr);

}  // namespace persist

// run.json: the switches of a running program kept across restarts (the
// only data file with snake_case keys).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace state {
struct AppState;
}

namespace persist {

struct RunBook {
    bool paused = false;
    bool hidden = false;
    std::uint64_t dnd_until = 0;  // Unix seconds; 0 = off
    bool asked_access = false;
    bool operator==(const RunBook&) const = default;
};

// Every key optional; unknown keys skipped; a repeated key, a wrong type
// (null or negative dnd_until included) or trailing content rejects it.
base::Result<RunBook> read_run_book(std::string_view text);
std::string run_book_pretty(const RunBook& book);
void save_run_book(const std::filesystem::path& path, const RunBook& book);

RunBook run_book_of(const state::AppState& state);
void apply_run_book(state::AppState& state, const RunBook& book);
// Saves the state's current four values; concurrent calls leave the newest
// values on disk.
void save_run_state(state::AppState& state);

}  // namespace persist

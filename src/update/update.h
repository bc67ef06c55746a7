// The update state registered at start, the periodic checker and the folder
// that holds downloaded updates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "base/result.h"
#include "shell/shell.h"

namespace update {

// Registered with the shell by set-up: nothing waiting, status idle, last
// check 0, not checking.
struct Updates {
    std::mutex mutex;
    std::uint64_t last_check = 0;  // Unix seconds
    bool checking = false;
};

// "update" in the local data folder.
std::filesystem::path update_dir(const shell::Folders& folders);

// Deletes the downloaded-update folder with everything in it. Refused unless
// the folder, with its links resolved, is an absolute path strictly inside
// the program's own local data folder; other errors are reported too.
base::Status remove_update_dir(const std::filesystem::path& local_data, const std::filesystem::path& dir);

// The periodic update checker; runs on its own thread.
void run_update_checker(shell::Shell& shell);

}  // namespace update

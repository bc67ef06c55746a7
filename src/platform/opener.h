// Handing links, files and folders to the desktop: the system's default
// handler (xdg-open), and the file manager showing an item selected.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

// Starts `argv` (the program looked up on the PATH, no shell) without
// waiting for it; the child is reaped on a thread of its own. Fails when the
// program cannot be started.
base::Status start_program(const std::vector<std::string>& argv);

// Starts `xdg-open target` without waiting for it (the child is reaped on a
// thread of its own). Fails when the opener cannot be started.
base::Status open_with_shell(const std::string& target);

// Asks the file manager to show `item` selected in its folder (the
// org.freedesktop.FileManager1 ShowItems call on the session bus); without
// a file manager that answers, opens the item's folder instead.
base::Status reveal_in_file_manager(const std::filesystem::path& item);

// "file://" + the absolute path, with every byte outside the unreserved set
// and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

}  // namespace platform

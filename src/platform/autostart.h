// Start at login: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default ~/.config),
// that starts the program by its absolute path with extra arguments.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/folders.h"

namespace platform {

// Where the entry lives; an error when neither XDG_CONFIG_HOME nor a home
// folder is known.
base::Result<std::filesystem::path> autostart_file(std::string_view identifier, const Getenv& env = process_env());

// The entry's text, under the same identity as the installed launcher: its
// name, its icon (the application identifier) and its window class. The
// program path must be absolute; every argument is quoted and escaped as
// desktop entries require. Refuses a line break or a control character
// anywhere.
struct AutostartIdentity {
    std::string_view name;          // "Purrlocke"
    std::string_view icon;          // the icon's name in the icon theme
    std::string_view window_class;  // the windows' WM_CLASS class
};
base::Result<std::string> autostart_entry(const AutostartIdentity& who, const std::filesystem::path& program,
                                          const std::vector<std::string>& args);

// Writes the entry through a temporary file renamed over it (creating the
// folder), so a reader sees the old entry or the new one.
base::Status enable_autostart(const std::filesystem::path& file, const AutostartIdentity& who,
                              const std::filesystem::path& program, const std::vector<std::string>& args);
// Removes the entry; a missing one is fine.
base::Status disable_autostart(const std::filesystem::path& file);

// The running program's absolute path (/proc/self/exe).
base::Result<std::filesystem::path> current_program();

}  // namespace platform

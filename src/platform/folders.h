// Where the program keeps its files, after the XDG base directories:
//   data        $XDG_DATA_HOME/<identifier>   (default ~/.local/share/<identifier>)
//   local data  $XDG_STATE_HOME/<identifier>  (default ~/.local/state/<identifier>)
//   logs        <local data>/logs
//   runtime     $XDG_RUNTIME_DIR/<identifier>, or a private folder under /tmp
//   resources   found relative to the executable (build tree or installed)
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace platform {

// Reads an environment variable; tests pass their own.
using Getenv = std::function<std::optional<std::string>(const char* name)>;
Getenv process_env();

struct FolderInputs {
    std::string_view identifier;
    Getenv env = process_env();
    std::filesystem::path executable;  // the running program; empty: /proc/self/exe
    std::filesystem::path temp_root = "/tmp";  // where the runtime fallback goes
};

// Works out every folder and creates the runtime folder (owner-only). The
// data folders are only named here; the code that writes them creates them.
base::Result<shell::Folders> resolve_folders(const FolderInputs& in);

// Makes `dir` (and its parents) exist and checks that it is a real folder,
// not a link, owned by this user and closed to everyone else (tightening
// the mode of a folder we own).
base::Status ensure_private_dir(const std::filesystem::path& dir);

// The program's resource folder for an executable at `executable`:
// <prefix>/share/purrlocke beside an installed bin/, otherwise the build
// tree's resources/ folder in a parent of the executable's folder.
std::filesystem::path find_resources(const std::filesystem::path& executable);

}  // namespace platform

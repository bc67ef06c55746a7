// Names of the data files and their companions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace persist {

namespace fs = std::filesystem;

// The phrase that names a data file in notices ("your settings", ...); any
// other file name gives the name itself.
std::string describe_data_file(const fs::path& path);

// Last component without its last extension (".bashrc" and ".." whole), as
// UTF-8 with bytes that do not convert replaced by U+FFFD.
std::string file_stem_text(const fs::path& path);
// Last component as UTF-8 text (U+FFFD for bytes that do not convert).
std::string file_name_text(const fs::path& path);
// The path with its last component replaced by `name` (appended when none).
fs::path sibling_path(const fs::path& path, std::string_view name);

// The path with its last extension replaced by `extension` ("json.tmp",
// "json.bak"): settings.json -> settings.json.tmp; a name without an
// extension gets "." + extension appended.
fs::path companion_path(const fs::path& path, std::string_view extension);
inline fs::path temp_path(const fs::path& path) { return companion_path(path, "json.tmp"); }
inline fs::path backup_path(const fs::path& path) { return companion_path(path, "json.bak"); }

// "<stem>.unreadable-<secs>.json" beside the data file.
fs::path set_aside_path(const fs::path& path, std::uint64_t secs);

}  // namespace persist

/*
 * Derives notice phrases and companion file names from a path's last component alone, without
 * touching the disk. Text for display goes through a lossy UTF-8 conversion, while companion names
 * are cut from the unconverted name.
 */
#include "persist/paths.h"

#include <cstdint>

#include "base/utf8.h"

namespace persist {

using base::utf8_lossy;

std::string describe_data_file(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "run.json") return "whether pets were hidden or paused";
    if (name == "care.json") return "your pets' care";
    if (name == "game.json") return "your Quest progress";
    if (name == "notes.json") return "your notes";
    if (name == "buddy.json") return "Today and your Stats history";
    if (name == "settings.json") return "your settings";
    if (name == "instances.json") return "which pets were on the desktop";
    return utf8_lossy(name);
}

std::string file_name_text(const fs::path& path) { return utf8_lossy(path.filename().string()); }

std::string file_stem_text(const fs::path& path) {
    const std::string name = path.filename().string();
    // Without the test for "..", the last dot at index 1 would cut it to ".". A dot at index 0
    // marks a hidden file, not an extension, and "a.tar.gz" gives "a.tar".
    if (name.empty() || name == "..") return utf8_lossy(name);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return utf8_lossy(name);
    return utf8_lossy(std::string_view(name).substr(0, dot));
}

fs::path sibling_path(const fs::path& path, std::string_view name) {
    if (path.filename().empty()) return path / fs::path(std::string(name));
    return path.parent_path() / fs::path(std::string(name));
}

fs::path companion_path(const fs::path& path, std::string_view extension) {
    std::string name = path.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        name += ".";
    else
        name.resize(dot + 1);
    name += extension;
    return sibling_path(path, name);
}

fs::path set_aside_path(const fs::path& path, std::uint64_t secs) {
    // The ending is .json whatever the original extension was, and two calls with the same stem
    // and second give the same path.
    return sibling_path(path, file_stem_text(path) + ".unreadable-" + std::to_string(secs) + ".json");
}

}  // namespace persist

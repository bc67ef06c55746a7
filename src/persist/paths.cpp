#include "persist/paths.h"

#include <cstdint>

namespace persist {

namespace {

// Valid UTF-8 kept; every byte of an invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 < 0x80)
            len = 1;
        else if (b0 >= 0xC2 && b0 <= 0xDF)
            len = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) ok = false;
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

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
    return sibling_path(path, file_stem_text(path) + ".unreadable-" + std::to_string(secs) + ".json");
}

}  // namespace persist

// The built pages, compiled into the program: every file Brotli-compressed
// and keyed by its path ("/index.html", "/assets/pet-….js"), plus the
// policy sources of every script. The embedded table is generated at build
// time from web/dist by web/scripts/pack.mjs.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

struct Asset {
    std::string_view key;           // "/index.html"; leading "/", forward slashes
    std::string_view content_type;  // "text/html", "image/png", ...
    std::string_view data;          // one Brotli stream of the whole file
    std::size_t size;               // decompressed size in bytes
};

struct AssetTable {
    std::span<const Asset> files;                  // sorted by key, byte order
    std::span<const std::string_view> script_hashes;  // "'sha256-…'", one per script

    const Asset* find(std::string_view key) const;
    // The decompressed bytes, fresh on every call; nullopt when the key is
    // absent or its stream does not decode to the recorded size.
    std::optional<std::string> load(std::string_view key) const;
    std::vector<std::string> keys() const;
    // The script hashes followed by the page's own inline-script hashes,
    // which are always none: the packer refuses pages with inline scripts.
    std::vector<std::string> page_policy_hashes(std::string_view page_key) const;
};

// The table built from the pages.
const AssetTable& embedded();

// Decompresses one Brotli stream that must come to exactly `size` bytes.
std::optional<std::string> decompress(std::string_view stream, std::size_t size);

}  // namespace assets

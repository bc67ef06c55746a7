// Small hand-made asset tables for tests.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "assets/asset_table.h"

namespace assets::testing {

inline std::string compress(const std::string& bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    // `size` goes in as the room available and comes back as the bytes written, which is what the
    // buffer is cut to.
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                          reinterpret_cast<std::uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// Owns the strings an AssetTable points into.
struct FixtureTable {
    // A deque keeps its elements in place as it grows at the end, so the views in `files` and
    // `hashes` stay valid; a vector would move the strings. Moving the fixture keeps them valid
    // too, but a copy would still point into the original.
    std::deque<std::string> storage;
    std::vector<Asset> files;
    std::vector<std::string_view> hashes;

    // Records the uncompressed length and sorts again by key, so files can be added in any order.
    void add(std::string key, std::string type, const std::string& content) {
        const std::string& k = storage.emplace_back(std::move(key));
        const std::string& t = storage.emplace_back(std::move(type));
        const std::string& d = storage.emplace_back(compress(content));
        files.push_back({k, t, d, content.size()});
        std::sort(files.begin(), files.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
    }
    // Takes the stream and its recorded size as given, so a test can make them disagree.
    void add_raw(std::string key, std::string type, std::string stream, std::size_t size) {
        const std::string& k = storage.emplace_back(std::move(key));
        const std::string& t = storage.emplace_back(std::move(type));
        const std::string& d = storage.emplace_back(std::move(stream));
        files.push_back({k, t, d, size});
        std::sort(files.begin(), files.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
    }
    void add_hash(std::string hash) { hashes.push_back(storage.emplace_back(std::move(hash))); }
    // The fixture must outlive the table, whose strings it owns.
    AssetTable table() const { return {files, hashes}; }
};

}  // namespace assets::testing

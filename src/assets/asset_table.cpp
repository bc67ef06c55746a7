/*
 * Looks files up in a sorted table and unpacks them on demand. load joins the two steps: find
 * searches by key, then decompress expands the entry's stream into a new string of the recorded
 * size. The table holds only views, so a pointer from find is good only while the array behind
 * files lives.
 */
#include "assets/asset_table.h"

#include <algorithm>

#include <brotli/decode.h>

namespace assets {

std::optional<std::string> decompress(std::string_view stream, std::size_t size) {
    BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder) return std::nullopt;
    std::string out(size, '\0');
    std::size_t in_left = stream.size();
    const auto* in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t out_left = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    // One call gets the whole input and the whole output buffer, so no loop is needed; it lowers
    // both counts, which the check below reads.
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder, &in_left, &in, &out_left, &next_out, nullptr);
    BrotliDecoderDestroyInstance(decoder);
    // Anything but a complete stream filling the buffer exactly is damage:
    // too short, too long (NEEDS_MORE_OUTPUT), trailing bytes or bad data.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_left != 0 || in_left != 0) return std::nullopt;
    return out;
}

const Asset* AssetTable::find(std::string_view key) const {
    // Gives the first key not less than the wanted one, which may be another key or the end, hence
    // the check that follows. Keys out of order could be missed.
    auto it = std::lower_bound(files.begin(), files.end(), key,
                               [](const Asset& a, std::string_view k) { return a.key < k; });
    if (it == files.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<std::string> AssetTable::load(std::string_view key) const {
    const Asset* asset = find(key);
    if (!asset) return std::nullopt;
    return decompress(asset->data, asset->size);
}

std::vector<std::string> AssetTable::keys() const {
    std::vector<std::string> out;
    out.reserve(files.size());
    for (const auto& f : files) out.emplace_back(f.key);
    return out;
}

// The page key is not used: each page gets the hashes of the whole table.
std::vector<std::string> AssetTable::page_policy_hashes(std::string_view) const {
    return {script_hashes.begin(), script_hashes.end()};
}

}  // namespace assets

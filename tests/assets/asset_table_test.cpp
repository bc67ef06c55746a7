/*
 * Checks the embedded asset table against the folder of built pages, and the decompression against
 * damaged streams. The first test walks that folder, compares the bytes of its files with what the
 * table loads, and works out the script hashes independently with libsodium. The last one makes
 * its own streams with the fixture's compress, so it does not depend on the built pages.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "assets/asset_table.h"
#include "assets/brotli_fixture.h"

namespace {

namespace fs = std::filesystem;
using assets::testing::compress;

// The hash of a script as a Content-Security-Policy source: SHA-256 in padded base64, in single
// quotes.
std::string policy_hash(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

// The generated table holds exactly the built pages, byte for byte.
TEST(EmbeddedAssets, MatchTheBuiltPagesByteForByte) {
    const fs::path dist = PURRLOCKE_WEB_DIST;
    const auto& table = assets::embedded();
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> scripts;  // lower-cased key, hash
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        keys.push_back(key);
        SCOPED_TRACE(key);
        auto loaded = table.load(key);
        ASSERT_TRUE(loaded);
        std::string bytes = testing_support::read_all(entry.path());
        EXPECT_EQ(*loaded, bytes);
        if (entry.path().extension() == ".js") {
            std::string lower = key;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            scripts.emplace_back(lower, policy_hash(bytes));
        }
    }
    // Directory iteration has no defined order. Comparing the whole sorted list also catches a key
    // the table has but the folder lacks, which the loop above cannot see.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(table.keys(), keys);
    ASSERT_TRUE(table.find("/index.html"));
    EXPECT_EQ(table.find("/index.html")->content_type, "text/html");

    // Ordered by lower-cased path, so "/a.js" comes before "/B.js", where plain byte order would
    // put "/B.js" first.
    std::sort(scripts.begin(), scripts.end());
    std::vector<std::string> expected;
    for (const auto& s : scripts) expected.push_back(s.second);
    EXPECT_EQ(table.page_policy_hashes("/index.html"), expected);
    // 8 characters of prefix, 44 of base64 for 32 bytes, and the closing quote.
    for (const auto& h : expected) EXPECT_EQ(h.size(), 53u);
}

TEST(EmbeddedAssets, EveryLoadIsAFreshCopy) {
    const auto& table = assets::embedded();
    auto a = table.load("/index.html");
    auto b = table.load("/index.html");
    ASSERT_TRUE(a && b);
    // Both strings are alive here, so equal pointers would mean a shared buffer.
    EXPECT_NE(a->data(), b->data());
    EXPECT_FALSE(table.load("/missing.html"));
    EXPECT_FALSE(table.load("index.html"));  // keys start with "/"
}

TEST(Decompress, RefusesAnythingButAWholeStreamOfTheRecordedSize) {
    const std::string text(5000, 'x');
    const std::string stream = compress(text + "tail");
    struct Case {
        const char* name;
        std::string stream;
        std::size_t size;
        bool ok;
    };
    // The whole text is 5004 bytes, so its length without "tail" is 4 short and that length plus 5
    // is one too many. An empty file still has a stream, and its success shows in has_value
    // because the content itself is empty.
    const Case cases[] = {
        {"exact", stream, text.size() + 4, true},
        {"empty file", compress(""), 0, true},
        {"recorded size too small", stream, text.size(), false},
        {"recorded size too large", stream, text.size() + 5, false},
        {"truncated stream", stream.substr(0, stream.size() / 2), text.size() + 4, false},
        {"trailing bytes", stream + "junk", text.size() + 4, false},
        {"not brotli", "\xff\xff\xff\xff\xff\xff", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = assets::decompress(c.stream, c.size);
        EXPECT_EQ(out.has_value(), c.ok);
        if (c.ok && out) {
            EXPECT_EQ(out->size(), c.size);
        }
    }
}

}  // namespace

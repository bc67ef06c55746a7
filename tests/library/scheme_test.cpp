// Pets found by a scan reach the pages through the image scheme, whatever
// their folder names hold.
#include <gtest/gtest.h>

#include "library/loader.h"
#include "library/sheets.h"
#include "scheme/pet_scheme.h"
#include "state/app_state.h"

namespace library {
namespace {

using namespace library::testing;
namespace fs = std::filesystem;

// What the web view sends for an address: blanks, non-ASCII bytes and
// other characters outside URL paths percent-encoded, the query cut off.
std::string request_path(const std::string& url) {
    // Only the length of the base is used, so the address must begin with kSchemeBase.
    std::string rest = url.substr(std::string(kSchemeBase).size());
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Unsigned, so bytes from 0x80 up compare and shift as positive numbers: ö, the bytes C3 B6,
    // becomes %C3%B6.
    for (unsigned char ch : rest) {
        // A percent sign is let through, so escapes already in the address are not encoded a
        // second time.
        if (ch <= 0x20 || ch >= 0x7F || ch == '"' || ch == '<' || ch == '>' || ch == '`' || ch == '{' || ch == '}') {
            out.push_back('%');
            out.push_back(kHex[ch >> 4]);
            out.push_back(kHex[ch & 15]);
        } else {
            out.push_back(static_cast<char>(ch));
        }
    }
    return out;
}

TEST(ImageSchemeEndToEnd, ScannedPetsWithOddNamesAreServed) {
    TempDir tmp;
    state::AppState app{state::DataPaths::in(tmp.path())};
    {
        // The guard ends with this block, before scan_library is handed the same mutex.
        auto lib = app.library.lock();
        lib->folders.library_dir = tmp.path() / "pets";
        lib->folders.codex_cache_dir = tmp.path() / "codex-cache";
        lib->folders.codex_dir = tmp.path() / "codex" / "pets";
    }
    // In a URL "?" and "#" would end the path, and "50%20off" would turn into "50 off" if it were
    // decoded once too often.
    const std::vector<std::string> names = {"my cat", "Größe", "what?", "50%20off", "tag#1", "小猫"};
    for (std::size_t i = 0; i < names.size(); ++i)
        write_pet(tmp.path() / "pets", names[i], manifest("p" + std::to_string(i), names[i]), v2_png());
    // One more pet, in the Codex folder, which is why the count below is names.size() + 1, or 7.
    write_pet(tmp.path() / "codex" / "pets", "outside one", manifest("outside", "Outside"), v2_png());

    scan_library(app.library.mutex(), app.library.unguarded(), {});
    std::vector<PetView> views;
    {
        auto lib = app.library.lock();
        ASSERT_TRUE(lib->problems.empty()) << lib->problems.front().sentence;
        views = library_snapshot(*lib);
    }
    ASSERT_EQ(views.size(), names.size() + 1);
    for (const PetView& v : views) {
        for (const std::string* url : {&v.sheet_url, &v.thumb_url}) {
            auto request = scheme::parse_asset_path(request_path(*url));
            ASSERT_TRUE(request) << *url;
            auto response = scheme::respond_with_file(scheme::find_asset(app, *request));
            EXPECT_EQ(response.status, 200) << *url;
            // Compares addresses, not text, to tell which of the two URLs this round is on.
            if (url == &v.sheet_url) {
                EXPECT_EQ(response.body, v2_png()) << *url;
                EXPECT_EQ(response.content_type, "image/png");
            } else {
                // A PNG begins with the byte 0x89 and then the letters "PNG", hence the start at
                // 1.
                EXPECT_EQ(response.body.substr(1, 3), "PNG") << *url;
            }
        }
    }
}

}  // namespace
}  // namespace library

/*
 * Checks that requests on the purrlocke scheme for a pet's sheet or thumb return the image bytes,
 * and that other paths get an empty 404. A request goes through a MemoryShell to the registered
 * PetAssetServer, which turns the path into an asset and a raw key and finds the pet in the
 * library of the app state. Answers come back as futures, so a test can wait on one or queue many
 * at once. The fixture writes real files into a temporary folder and records them in the library,
 * and builds them anew for each test.
 */
#include "scheme/pet_scheme.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell/memory_shell.h"

namespace scheme {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary library: each pet a folder with its sheet and a private thumb.
struct ImageScheme : ::testing::Test {
    // Members are initialised in the order they are declared, and later ones build on earlier
    // ones: root needs the shell, app needs root and server needs app. Reordering them would read
    // members that do not exist yet.
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    fs::path root = shell->folders().data;
    fs::path pets = root / "pets";
    state::AppState app{state::DataPaths::in(root)};
    std::shared_ptr<PetAssetServer> server = std::make_shared<PetAssetServer>(app, 4);

    void SetUp() override {
        register_pet_scheme(*shell, server);
        add_pet("l_cat", "spritesheet.png", library::SheetFormat::Png, "PNG-SHEET");
        add_pet("l_gif", "sheet.webp", library::SheetFormat::Gif, "GIF-SHEET");  // the recorded format counts
        add_pet("l_my cat", "spritesheet.webp", library::SheetFormat::Webp, "SPACE-SHEET");
        write_file(root / "secret.png", "SECRET");
    }

    void add_pet(const std::string& key, const std::string& sheet_name, library::SheetFormat format,
                 const std::string& sheet_bytes) {
        library::LibraryPet pet;
        pet.view.key = key;
        // Dropping the two-character prefix gives the folder name, so "l_cat" is stored under
        // pets/cat, while the thumb's folder uses the full key. A key shorter than two characters
        // would make substr throw.
        pet.sheet = pets / key.substr(2) / sheet_name;
        pet.thumb = root / "private" / key / "thumb.png";
        pet.format = format;
        write_file(pet.sheet, sheet_bytes);
        write_file(pet.thumb, "THUMB:" + key);
        // The temporary returned by lock() lives until the end of this statement, so it covers the
        // whole insert.
        library::insert_pet(*app.library.lock(), std::move(pet));
    }

    shell::SchemeResponse get(const std::string& path, const std::string& method = "GET") {
        return shell->request_scheme("purrlocke", path, "manager", method).get();
    }
};

// A miss carries no cache-control, whereas a hit may be cached for 31536000 seconds, which is 365
// days of 86400.
const Headers kNotFoundHeaders = {{"access-control-allow-origin", "*"}};

TEST_F(ImageScheme, ServesSheetsAndThumbsWithTheirTypesAndHeaders) {
    struct Case {
        std::string path;
        std::string type;
        std::string body;
    };
    // The thumb of l_gif is a PNG although its sheet is a GIF. The v parameter plays no part in
    // the lookup, and several leading slashes count as one.
    for (const Case& c : std::vector<Case>{{"/sheet/l_cat", "image/png", "PNG-SHEET"},
                                           {"/thumb/l_cat", "image/png", "THUMB:l_cat"},
                                           {"/sheet/l_gif", "image/gif", "GIF-SHEET"},
                                           {"/thumb/l_gif", "image/png", "THUMB:l_gif"},
                                           {"/sheet/l_cat?v=0a1b2c3d", "image/png", "PNG-SHEET"},
                                           {"///thumb/l_cat", "image/png", "THUMB:l_cat"}}) {
        auto r = get(c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(r.headers, (Headers{{"content-type", c.type},
                                      {"access-control-allow-origin", "*"},
                                      {"cache-control", "public, max-age=31536000, immutable"}}))
            << c.path;
    }
    // Every method gets the same answer.
    for (const char* method : {"HEAD", "POST", "PUT"}) EXPECT_EQ(get("/sheet/l_cat", method).body, "PNG-SHEET");
}

TEST_F(ImageScheme, AnswersEverythingElseWithAnEmpty404) {
    // The asset name and the key are both case-sensitive, and nothing is trimmed: "/sheet/l_cat/"
    // asks for the key "l_cat/", slash included.
    for (const std::string& path : std::vector<std::string>{"/", "", "/sheet", "/sheet/", "/Sheet/l_cat", "/SHEET/l_cat", "/thumbs/l_cat",
                                   "/sheet/l_cat/", "/sheet/l_dog", "/sheet/L_cat", "/sheet/l_cat ", "/icon/l_cat",
                                   "sheet", "/sheet/c_0123456789ab"}) {
        auto r = get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.headers, kNotFoundHeaders) << path;
        EXPECT_TRUE(r.body.empty()) << path;
    }
}

TEST_F(ImageScheme, AMissingThumbDoesNotHideTheSheet) {
    // Only the file goes; the library record stays, so the 404 comes from the failed read and not
    // from the lookup.
    fs::remove(root / "private" / "l_cat" / "thumb.png");
    EXPECT_EQ(get("/thumb/l_cat").status, 404);
    EXPECT_EQ(get("/sheet/l_cat").status, 200);
}

TEST_F(ImageScheme, KeysThatNeedEscapingLoadThroughTheirUrls) {
    add_pet("l_100%", "spritesheet.png", library::SheetFormat::Png, "PERCENT");
    add_pet("l_a#b", "spritesheet.png", library::SheetFormat::Png, "HASH");
    add_pet("l_what?", "spritesheet.png", library::SheetFormat::Png, "QUESTION");
    add_pet("l_Größe", "spritesheet.png", library::SheetFormat::Png, "UMLAUT");
    add_pet("l_50%20off", "spritesheet.png", library::SheetFormat::Png, "LITERAL");
    struct Case {
        std::string key;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{{"l_my cat", "SPACE-SHEET"}, {"l_100%", "PERCENT"}, {"l_a#b", "HASH"},
                                           {"l_what?", "QUESTION"}, {"l_Größe", "UMLAUT"}, {"l_50%20off", "LITERAL"},
                                           {"l_cat", "PNG-SHEET"}}) {
        std::string url = library::sheet_url(c.key, "0a1b2c3d");
        const std::string base = "purrlocke://localhost";
        ASSERT_EQ(url.substr(0, base.size()), base);
        std::string path = url.substr(base.size());
        // A raw '#' would start a fragment, so "l_a#b" would be looked up as "l_a".
        EXPECT_EQ(path.find_first_of(" #"), std::string::npos) << url;
        // What the web view sends: non-ASCII bytes percent-encoded.
        std::string sent;
        // The bytes must be unsigned: where char is signed, values from 0x80 up would be negative
        // and never reach the escaping branch.
        for (unsigned char ch : path) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            if (ch >= 0x80) {
                sent += '%';
                // High four bits first, then the low four: the ö in "l_Größe" is the bytes C3 B6
                // and becomes "%C3%B6".
                sent += kHex[ch >> 4];
                sent += kHex[ch & 15];
            } else {
                sent += static_cast<char>(ch);
            }
        }
        path = sent;
        // The first '?' has to be the one before the version, so the '?' inside "l_what?" must
        // already be escaped. With no '?' at all, substr throws and the test fails.
        EXPECT_EQ(path.substr(path.find('?')), "?v=0a1b2c3d") << url;
        auto r = get(path);
        EXPECT_EQ(r.status, 200) << url;
        EXPECT_EQ(r.body, c.body) << url;
    }
    // The exact key is tried first: a key that is itself an escape wins over
    // the key it decodes to, and an unescaped space still finds its pet.
    add_pet("l_my%20cat", "spritesheet.png", library::SheetFormat::Png, "EXACT");
    EXPECT_EQ(get("/sheet/l_my%20cat").body, "EXACT");
    EXPECT_EQ(get("/sheet/l_my cat").body, "SPACE-SHEET");
}

TEST_F(ImageScheme, PathsThatTryToLeaveTheLibraryFindNothing) {
    const std::string secret = (root / "secret.png").string();
    // secret.png really exists beside the pets folder, so a 404 here cannot be put down to a
    // missing file. The "%00" case guards against a decoded zero byte cutting "l_cat" off as a
    // valid key.
    for (const std::string& path : std::vector<std::string>
         {"/sheet/../secret.png", "/sheet/../../secret.png", "/sheet/l_cat/../../../secret.png",
          "/sheet/%2e%2e/secret.png", "/sheet/%2E%2E%2Fsecret.png", "/sheet/..%2f..%2fsecret.png",
          "/thumb/%2e%2e%2f%2e%2e%2fsecret.png", "//secret.png", "/sheet//" + secret,
          "/sheet/" + secret, "/sheet/%2F" + secret.substr(1), secret,
          "/../secret.png", "/sheet/l_cat%00.png", "/sheet/l_cat%2f..%2f..%2fsecret.png"}) {
        auto r = get(path);
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_TRUE(r.body.empty()) << path;
    }
}

TEST_F(ImageScheme, ASheetThatIsNoRegularFileIsRefusedWithoutBlockingAWorker) {
    library::LibraryPet pet;
    pet.view.key = "l_fifo";
    pet.sheet = root / "fifo.png";
    pet.thumb = root / "missing.png";
    // Opening a pipe for reading normally blocks until a writer opens it, and none ever does here.
    ASSERT_EQ(::mkfifo(pet.sheet.c_str(), 0600), 0);
    library::insert_pet(*app.library.lock(), std::move(pet));
    // More requests than workers: a worker stuck on the pipe would starve the rest.
    std::vector<std::future<shell::SchemeResponse>> answers;
    for (int i = 0; i < 8; ++i) answers.push_back(shell->request_scheme("purrlocke", "/sheet/l_fifo"));
    for (auto& a : answers) {
        // A plain get() would wait forever on a stuck worker; the time limit makes the test fail
        // at this point instead.
        ASSERT_EQ(a.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(a.get().status, 404);
    }
    EXPECT_EQ(get("/sheet/l_cat").status, 200);
}

TEST_F(ImageScheme, ManyRequestsAtOnceAreAllAnsweredByTheFixedPool) {
    std::vector<std::thread> askers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        askers.emplace_back([&] {
            std::vector<std::future<shell::SchemeResponse>> answers;
            for (int i = 0; i < 50; ++i) answers.push_back(shell->request_scheme("purrlocke", i % 2 ? "/sheet/l_cat" : "/thumb/l_gif"));
            for (int i = 0; i < 50; ++i) {
                // Answers are read in the order they were asked, so the parity of i gives the
                // expected body: odd for the sheet, even for the thumb. Four threads of 50
                // requests make the 200 checked after the joins.
                auto r = answers[i].get();
                if (r.status == 200 && r.body == (i % 2 ? "PNG-SHEET" : "THUMB:l_gif")) ++good;
            }
        });
    }
    for (auto& a : askers) a.join();
    EXPECT_EQ(good.load(), 200);
}

TEST(ImageSchemeAtStart, RequestsBeforeTheStateExistsFindNothing) {
    auto shell = shell::MemoryShell::with_temp_folders();
    // This server gets the shell instead of an AppState, so it has to find the state when a
    // request arrives. The same registration then serves the pet once manage() has run.
    register_pet_scheme(*shell, std::make_shared<PetAssetServer>(*shell, 2));
    EXPECT_EQ(shell->request_scheme("purrlocke", "/sheet/l_cat").get().status, 404);

    auto app = std::make_shared<state::AppState>(state::DataPaths::in(shell->folders().data));
    library::LibraryPet pet;
    pet.view.key = "l_cat";
    pet.sheet = shell->folders().data / "sheet.png";
    write_file(pet.sheet, "SHEET");
    library::insert_pet(*app->library.lock(), std::move(pet));
    shell->manage(app);
    auto r = shell->request_scheme("purrlocke", "/sheet/l_cat").get();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "SHEET");
}

TEST(AssetPaths, ParseIntoAssetAndRawKey) {
    EXPECT_EQ(parse_asset_path("/sheet/l_cat"), (AssetRequest{Asset::Sheet, "l_cat"}));
    EXPECT_EQ(parse_asset_path("thumb/c_0a1b/x"), (AssetRequest{Asset::Thumb, "c_0a1b/x"}));  // later slashes stay in the key
    EXPECT_EQ(parse_asset_path("/sheet/l_my%20cat?v=1#top"), (AssetRequest{Asset::Sheet, "l_my%20cat"}));
    // An empty key still parses; it is the library lookup that turns it into a 404.
    EXPECT_EQ(parse_asset_path("/sheet/"), (AssetRequest{Asset::Sheet, ""}));
    EXPECT_EQ(parse_asset_path("////"), std::nullopt);
}

}  // namespace
}  // namespace scheme

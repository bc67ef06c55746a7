/*
 * Runs the gallery commands through the real dispatcher, with a loopback HTTP server standing in
 * for the gallery. A call goes from the shell to the dispatcher to the command, which fetches
 * through the client given to set_network_for_tests; the results show up in the temporary folders
 * and in the library of the app state. The later tests leave the dispatcher out and call the link,
 * folder name and download helpers directly. The network override lives outside the fixture and
 * points into it, so it has to be cleared before the fixture goes away.
 */
#include "commands/gallery/gallery_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "events/services.h"
#include "gallery/loopback.h"
#include "import/pet_fixtures.h"
#include "import/zip_builder.h"
#include "library/pet_library.h"
#include "persist/store.h"
#include "shell/memory_shell.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using commands::gallery_cmd::Network;
using testing::HasSubstr;
using testing_support::HttpServer;
using testing_support::HttpServerReply;
using testing_support::HttpServerRequest;

// Builds a pet package in memory: one top folder named after the id, with the manifest and the
// sheet inside. Method 0 stores the sheet without compression.
std::string package(const std::string& id, const std::string& name) {
    return testzip::build({{.name = id + "/"},
                           {.name = id + "/pet.json", .data = testpets::manifest(id, name)},
                           {.name = id + "/spritesheet.png", .data = testpets::codex_sheet(), .method = 0}});
}

// Counts whatever is not a directory, at any depth. A missing folder and a tree of empty folders
// both give 0, so a test for leftovers doesn't depend on whether the command made its folder.
std::size_t entries(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return 0;
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory()) ++n;
    return n;
}

// Declaration order matters here. The shell and app take their paths from dir, and the server's
// handler uses mutex and replies, so those must exist before the server and outlive it.
// Destruction runs in reverse, which takes the client and server down first.
struct GalleryCommands : testing::Test {
    testing_support::TempDir dir;
    shell::MemoryShell shell{shell::Folders{.data = dir / "data", .local_data = dir / "local"}};
    commands::Dispatcher dispatcher{shell, commands::command_table(), std::make_shared<commands::Runtime>()};
    std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::DataPaths::in(dir / "data"));

    std::mutex mutex;  // guards replies
    std::map<std::string, HttpServerReply> replies;  // by request target
    // The lock is needed because serve() changes the map from the test while the server may be
    // answering. The reply is returned as a copy, so it stays valid once the lock is gone. An
    // unknown target gets a 404, and the failure tests get theirs simply by serving nothing.
    HttpServer server{[this](const HttpServerRequest& r) {
        std::lock_guard lock(mutex);
        auto it = replies.find(r.target);
        if (it != replies.end()) return it->second;
        HttpServerReply missing;
        missing.status = 404;
        return missing;
    }};
    net::CurlClient client{gallery_testing::loopback_options()};

    void SetUp() override {
        dispatcher.install();
        shell.manage(app);
        shell.manage(std::make_shared<events::DesktopServices>());
        // unguarded() reaches the library without taking its lock. That is done only here, before
        // the first command is called; in_library takes the lock.
        auto& folders = app->library.unguarded().folders;
        folders.library_dir = dir / "data" / "pets";
        folders.codex_cache_dir = dir / "local" / "codex";
        folders.codex_dir = dir / "codex-pets";
        fs::create_directories(folders.library_dir);
        ASSERT_TRUE(shell.create_window({.label = "manager"}).ok());
        // Network keeps a pointer to client, so the override must not outlive this fixture.
        commands::gallery_cmd::set_network_for_tests(Network{gallery_testing::loopback_service(server), &client});
    }

    void TearDown() override {
        // Dropped while server and client still exist, since members are destroyed only after
        // TearDown. The wait below likewise happens while the temporary folder is still there to
        // be written to.
        commands::gallery_cmd::set_network_for_tests(std::nullopt);
        persist::wait_for_saver();
    }

    // The target is matched as a whole, query included, so the parameters must be written in the
    // order the code sends them. Serving a target again replaces its earlier reply.
    void serve(const std::string& target, std::string body, int status = 200) {
        std::lock_guard lock(mutex);
        HttpServerReply r;
        r.status = status;
        r.body = std::move(body);
        replies[target] = std::move(r);
    }

    shell::Reply call(const std::string& command, json::Value args) {
        return shell.call_and_wait("manager", command, std::move(args));
    }

    // The guard from lock() lives to the end of the full expression, so the library stays locked
    // through the search and the null check. Keys are the library's own: the package id mochi is
    // found as l_mochi.
    bool in_library(const std::string& key) { return library::find_pet(*app->library.lock(), key) != nullptr; }
};

// --- gallery_browse --------------------------------------------------------------

TEST_F(GalleryCommands, BrowseAnswersAPage) {
    // The target has no search or sort, because an empty search and the sort "new" are left out of
    // the request. If either were sent, the target wouldn't match and the 404 would fail the test.
    serve("/api/pets?page=2&pageSize=36&kind=animal",
          R"({"pets":[{"id":"mochi","posterUrl":"/p.png","previewUrl":"/v.png"}],"page":2,"total":37,"totalPages":2})");
    auto reply = call("gallery_browse", {{"query", {{"search", ""}, {"sort", "new"}, {"kind", "animal"}, {"page", 2}}}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value["pets"][0]["id"], "mochi");
    // The gallery sends a bare path; the answer must carry a full address with the gallery's base
    // in front.
    EXPECT_EQ(reply.value["pets"][0]["posterUrl"], gallery_testing::loopback_service(server).base + "/p.png");
    EXPECT_EQ(reply.value["total"], 37);
}

TEST_F(GalleryCommands, BrowseFailuresAreSentences) {
    // Nothing is served, so the server answers 404 and the command has to turn that into a
    // sentence.
    auto reply = call("gallery_browse", {{"query", {{"search", ""}, {"sort", "new"}, {"kind", "all"}, {"page", 1}}}});
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Something went wrong at Pet Meadow (404). Try again later.");
}

TEST_F(GalleryCommands, ABadQueryFailsBeforeAnyRequest) {
    // One query lacks the page, one has an unknown sort and one is a string instead of an object.
    // The call after the loop leaves the query out altogether.
    for (json::Value query : {json::Value{{"search", ""}, {"sort", "new"}, {"kind", "all"}},
                              json::Value{{"search", ""}, {"sort", "oldest"}, {"kind", "all"}, {"page", 1}},
                              json::Value("page 1")}) {
        auto reply = call("gallery_browse", {{"query", query}});
        EXPECT_FALSE(reply.ok) << json::write_compact(query);
    }
    EXPECT_FALSE(call("gallery_browse", json::Value::object()).ok);
    EXPECT_EQ(server.request_count(), 0u);
}

// --- gallery_install ---------------------------------------------------------------

TEST_F(GalleryCommands, InstallImportsANewPetAndCleansUp) {
    serve("/api/pets/mochi/download", package("mochi", "Mochi"));
    auto reply = call("gallery_install", {{"id", "mochi"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value), R"({"imported":["l_mochi"],"errors":[],"conflicts":[]})");
    EXPECT_TRUE(in_library("l_mochi"));
    // After a clean import the downloaded zip is no longer needed and must be gone.
    EXPECT_EQ(entries(dir / "local" / "gallery"), 0u);
}

TEST_F(GalleryCommands, InstallingAPetAlreadyThereKeepsTheFileForTheAnswer) {
    serve("/api/pets/mochi/download", package("mochi", "Mochi"));
    ASSERT_TRUE(call("gallery_install", {{"id", "mochi"}}).ok);
    // This time l_mochi is already in the library. The call still succeeds but reports a conflict,
    // and the zip must stay because the conflict's path points at it.
    auto reply = call("gallery_install", {{"id", "mochi"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    const fs::path kept = dir / "local" / "gallery" / "mochi.codex-pet.zip";
    ASSERT_EQ(reply.value["conflicts"].size(), 1u);
    EXPECT_EQ(reply.value["conflicts"][0]["path"], kept.string());
    EXPECT_EQ(reply.value["conflicts"][0]["id"], "mochi");
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(GalleryCommands, APackageTheImportRefusesIsAnErrorEntry) {
    serve("/api/pets/junk/download", "not a zip at all");
    auto reply = call("gallery_install", {{"id", "junk"}});
    // The download itself worked, so the command succeeds and reports the refused package in
    // errors. The call as a whole fails only when no package could be fetched, as in the next
    // test.
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value["imported"].empty());
    EXPECT_EQ(reply.value["errors"].size(), 1u);
}

TEST_F(GalleryCommands, InstallFailuresAreSentences) {
    // The id is well formed but not served. A 404 for a package has its own sentence, unlike the
    // general one with the number that browsing gives.
    auto gone = call("gallery_install", {{"id", "gone"}});
    ASSERT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, "This pet is no longer on Pet Meadow.");
    auto bad = call("gallery_install", {{"id", "../../etc"}});
    ASSERT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "That isn't a pet from Pet Meadow.");
    // The one request was for "gone"; "../../etc" was refused before anything was sent.
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_FALSE(call("gallery_install", {{"id", 7}}).ok);
}

// --- import_url ------------------------------------------------------------------------

TEST_F(GalleryCommands, AddressesThatAreNotHttpsAreRefusedUnfetched) {
    struct Case {
        std::string url;
        std::string error;
    };
    // The first two parse as addresses but have the wrong scheme. The others are no addresses at
    // all: no scheme, a space in the host, and nothing. The first row points at the live server,
    // so a fetch by mistake would show in its request count.
    const Case cases[] = {
        {server.url("/pets/mochi"), "Purrlocke only downloads from https:// addresses."},
        {"ftp://127.0.0.1/pet.zip", "Purrlocke only downloads from https:// addresses."},
        {"just some words", "That doesn't look like a web address."},
        {"https://exa mple.com/x.zip", "That doesn't look like a web address."},
        {"", "That doesn't look like a web address."},
    };
    for (const Case& c : cases) {
        auto reply = call("import_url", {{"url", c.url}});
        ASSERT_FALSE(reply.ok) << c.url;
        EXPECT_EQ(reply.error, c.error) << c.url;
    }
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(entries(dir / "local" / "downloads"), 0u);
}

TEST_F(GalleryCommands, AGalleryLinkInstallsFromTheGallery) {
    serve("/api/pets/mochi/download", package("mochi", "Mochi"));
    // The https link names the gallery's host; the package comes from the
    // gallery's own download address.
    const std::string link = "HTTPS://127.0.0.1:9//pets/mochi/?ref=x#top";
    // The link differs from a plain pet page by its upper-case scheme, its port, the doubled and
    // trailing slashes, the query and the fragment. It is still recognised, because only the host
    // and the path pieces decide.
    auto reply = call("import_url", {{"url", link}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(json::write_compact(reply.value), R"({"imported":["l_mochi"],"errors":[],"conflicts":[]})");
    // The request went to the gallery's download address and not to the path in the link.
    EXPECT_EQ(server.requests().at(0).target, "/api/pets/mochi/download");
    EXPECT_EQ(entries(dir / "local" / "downloads"), 0u);

    // Again: a conflict, and the file stays in the address's own folder.
    auto again = call("import_url", {{"url", link}});
    ASSERT_TRUE(again.ok) << again.error;
    ASSERT_EQ(again.value["conflicts"].size(), 1u);
    // The folder name is made from the full link text, and it lies under downloads rather than
    // gallery even though the package came from the gallery.
    EXPECT_EQ(again.value["conflicts"][0]["path"],
              (dir / "local" / "downloads" / commands::gallery_cmd::address_folder_name(link) / "mochi.codex-pet.zip").string());
}

TEST(GalleryLinks, RecogniseOnlyPetPagesOnTheGalleryHost) {
    const gallery::Service service{"https://meadow.example", "Pet Meadow"};
    struct Case {
        const char* url;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"https://meadow.example/pets/mochi", "mochi"},
        {"https://www.meadow.example/pets/mochi/", "mochi"},
        {"https://MEADOW.example:8443//pets//mochi?x=1#y", "mochi"},
        {"https://meadow.example/pets/Mochi", std::nullopt},
        {"https://meadow.example/pets/mochi/edit", std::nullopt},
        {"https://meadow.example/users/pets/mochi", std::nullopt},
        {"https://meadow.example/pet/mochi", std::nullopt},
        {"https://meadow.example/pets", std::nullopt},
        {"https://cdn.meadow.example/pets/mochi", std::nullopt},
        {"https://meadow.example.evil/pets/mochi", std::nullopt},
        {"https://evil.example/pets/mochi", std::nullopt},
    };
    for (const Case& c : cases) {
        auto url = net::parse_url(c.url);
        // The refused links must parse too, so that a missing id comes from the link rule and not
        // from a bad address.
        ASSERT_TRUE(url.ok()) << c.url;
        EXPECT_EQ(commands::gallery_cmd::gallery_link_id(service, *url), c.id) << c.url;
    }
}

TEST(AddressFolders, AreNamedAfterTheAddressDigest) {
    // SHA-256("abc") begins ba7816bf8f01cfea.
    EXPECT_EQ(commands::gallery_cmd::address_folder_name("abc"), "url-ba7816bf8f01cfea");
    // Same path and file name on two hosts: the digest covers the whole address, so the files
    // don't share a folder.
    EXPECT_NE(commands::gallery_cmd::address_folder_name("https://a.example/x/pet.zip"),
              commands::gallery_cmd::address_folder_name("https://b.example/x/pet.zip"));
}

// Direct links: the download step of import_url, over the loopback's plain http.
struct DirectLinks : testing::Test {
    testing_support::TempDir dir;
    // The reply to every request whatever its target, so a test sets it before it calls download.
    // Declared above server, whose handler reads it.
    HttpServerReply next;
    HttpServer server{[this](const HttpServerRequest&) { return next; }};
    net::CurlClient client{gallery_testing::loopback_options()};
    // A gallery on another host, so loopback addresses are direct links.
    gallery::Service service{"https://meadow.example", "Pet Meadow"};

    // Goes straight to download_address, past the scheme check that makes import_url refuse the
    // server's http addresses.
    base::Result<fs::path> download(const std::string& address, const fs::path& folder) {
        auto url = net::parse_url(address);
        EXPECT_TRUE(url.ok());
        return commands::gallery_cmd::download_address(client, service, *url, folder);
    }
};

TEST_F(DirectLinks, SaveUnderTheAddressesOwnName) {
    next.body = "GIF89a...";
    auto a = download(server.url("/one/Cat%20Pet.gif?x=1"), dir / "url-a");
    auto b = download(server.url("/two/Cat%20Pet.gif"), dir / "url-b");
    ASSERT_TRUE(a.ok()) << a.error().message;
    ASSERT_TRUE(b.ok()) << b.error().message;
    // The escape is not decoded: only the percent sign is replaced, so %20 becomes _20. The query
    // is left out of the name, yet it is still sent, as the last check shows. Both files have the
    // same name and stay apart only by their folders.
    EXPECT_EQ(*a, dir / "url-a" / "Cat_20Pet.gif");
    EXPECT_EQ(*b, dir / "url-b" / "Cat_20Pet.gif");
    EXPECT_EQ(server.requests().at(0).target, "/one/Cat%20Pet.gif?x=1");
}

TEST_F(DirectLinks, FailuresLeaveNothingBehind) {
    struct Case {
        int status;
        bool oversize;
        std::string message;
    };
    const Case cases[] = {
        {404, false, "That address answered with an error (404)."},
        {500, false, "That address answered with an error (500)."},
        {200, true, "That file is larger than 48 MB."},
    };
    for (const Case& c : cases) {
        // Clears the body and omit_length of the previous row.
        next = {};
        next.status = c.status;
        if (c.oversize) {
            // One byte more than the cap allows.
            next.body = std::string(gallery::kDownloadCap + 1, 'x');
            next.omit_length = true;  // read until the cap, not refused up front
        }
        auto saved = download(server.url("/big.zip"), dir / "url-x");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message, c.message);
        // The folder itself must be absent, not merely empty.
        EXPECT_FALSE(fs::exists(dir / "url-x"));
    }
}

TEST_F(DirectLinks, ARedirectToPlainHttpIsRefused) {
    // Exists only to be counted: a redirect that was followed would reach this server.
    HttpServer target([](const HttpServerRequest&) { return HttpServerReply{}; });
    next.status = 302;
    next.headers = {{"Location", "http://localhost:" + std::to_string(target.port()) + "/x.zip"}};
    auto saved = download(server.url("/start.zip"), dir / "url-r");
    // The first address is plain http as well and is fetched, so the refusal comes from the
    // redirect's target.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, "Purrlocke only downloads from https:// addresses.");
    EXPECT_EQ(target.request_count(), 0u);
}

}  // namespace

/*
 * Covers the gallery module from the text of a request to the saved file: list addresses, the
 * query and answer readers, the rules for ids and images, downloads, pruning and the wording of
 * failures. Tests that use kService work on text alone and contact no host. The LoopbackGallery
 * tests use real HTTP against a local server that answers each request with the fixture's next, so
 * next is set before each fetch. Expected addresses, JSON and sentences are compared as exact
 * text, so a changed word, key order or limit fails here.
 */
#include "gallery/gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gallery/loopback.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using gallery::GalleryKind;
using gallery::GalleryQuery;
using gallery::GallerySort;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::HttpServer;
using testing_support::HttpServerReply;
using testing_support::HttpServerRequest;
using testing_support::TempDir;

// The base has no slash at its end; paths that start with one are appended to it as they are.
const gallery::Service kService{"https://meadow.example", "Pet Meadow"};

// Unlike std::string(n, c), this can repeat a character of more than one byte or an escape such as
// %C3%A9.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// --- the list request -----------------------------------------------------------

TEST(GalleryListAddress, CarriesOnlyTheKeysThatMean) {
    struct Case {
        GalleryQuery query;
        std::string query_text;
    };
    const std::string long_search(150, 'a');
    // page and pageSize are in every row, and page 0 is sent as 1. A blank search, New and All add
    // no key. The search is trimmed, cut to 100 characters and form-encoded: " cat pet " becomes
    // cat+pet and "a&b=c" becomes a%26b%3Dc. The bytes E3 80 80 are the wide space U+3000, which
    // is trimmed like an ordinary one.
    const Case cases[] = {
        {{"", GallerySort::New, GalleryKind::All, 0}, "page=1&pageSize=36"},
        {{"   \t", GallerySort::New, GalleryKind::All, 3}, "page=3&pageSize=36"},
        {{" cat pet ", GallerySort::Popular, GalleryKind::Creature, 2}, "page=2&pageSize=36&q=cat+pet&sort=popular&kind=creature"},
        {{"a&b=c", GallerySort::Views, GalleryKind::Object, 1}, "page=1&pageSize=36&q=a%26b%3Dc&sort=views&kind=object"},
        {{"\xE3\x80\x80katze\xC3\xA9\xE3\x80\x80", GallerySort::New, GalleryKind::Animal, 1}, "page=1&pageSize=36&q=katze%C3%A9&kind=animal"},
        {{long_search, GallerySort::New, GalleryKind::Person, 1}, "page=1&pageSize=36&q=" + std::string(100, 'a') + "&kind=person"},
        // 150 two-byte characters: the first 100 characters, not bytes.
        {{repeat("\xC3\xA9", 150), GallerySort::New, GalleryKind::All, 1}, "page=1&pageSize=36&q=" + repeat("%C3%A9", 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gallery::list_address(kService, c.query), "https://meadow.example/api/pets?" + c.query_text) << c.query.search;
}

TEST(GalleryQueryReader, ReadsTheFourKeys) {
    // The unknown key "extra" is ignored and not an error.
    auto q = gallery::read_gallery_query(json::Value::parse(R"({"search":"x","sort":"views","kind":"person","page":4,"extra":1})"));
    ASSERT_TRUE(q.ok()) << q.error().message;
    EXPECT_EQ(q->search, "x");
    EXPECT_EQ(q->sort, GallerySort::Views);
    EXPECT_EQ(q->kind, GalleryKind::Person);
    EXPECT_EQ(q->page, 4u);

    // The first four each lack one key, so none of them has a default. The others have a value of
    // the wrong type, a word that isn't matched exactly ("New", "animals"), or a page that isn't a
    // whole number from 0 up to the 32-bit limit: 4294967296 is one too many. The last is not an
    // object.
    for (const char* bad : {
             R"({"sort":"new","kind":"all","page":1})",
             R"({"search":"","kind":"all","page":1})",
             R"({"search":"","sort":"new","page":1})",
             R"({"search":"","sort":"new","kind":"all"})",
             R"({"search":1,"sort":"new","kind":"all","page":1})",
             R"({"search":"","sort":"New","kind":"all","page":1})",
             R"({"search":"","sort":"new","kind":"animals","page":1})",
             R"({"search":"","sort":"new","kind":"all","page":-1})",
             R"({"search":"","sort":"new","kind":"all","page":1.5})",
             R"({"search":"","sort":"new","kind":"all","page":4294967296})",
             R"([1])",
         })
        EXPECT_FALSE(gallery::read_gallery_query(json::Value::parse(bad)).ok()) << bad;
}

// --- reading the answer ---------------------------------------------------------

std::string pet(std::string fields) {
    // Puts in the two image addresses a pet needs to be shown, so a test writes only the fields it
    // is about. The fields can't be empty, because a comma comes before them, and they must not
    // repeat either address.
    return R"({"posterUrl":"/p.png","previewUrl":"/v.png",)" + fields + "}";
}

// Joins the pets with commas, with none before the first. The numbers can be replaced as one
// piece, which lets a test make them disagree with the list.
std::string page_of(std::vector<std::string> pets, std::string numbers = R"("page":2,"total":80,"totalPages":3)") {
    std::string out = R"({"pets":[)";
    for (std::size_t i = 0; i < pets.size(); ++i) out += (i ? "," : "") + pets[i];
    return out + "]," + numbers + "}";
}

std::vector<std::string> ids(const gallery::GalleryPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.pets) out.push_back(p.id);
    return out;
}

TEST(GalleryAnswer, FiltersThePetsTheTabMustNotShow) {
    // A pet that breaks a rule is left out on its own and the rest of the page survives. An id of
    // 100 characters stays and one of 101 goes. The tag has to be exactly "nsfw", so "NSFW" and
    // "nsfw-ish" don't hide caps_tag. A null preview counts like a missing one, and an image on
    // another host drops the pet.
    const std::string body = page_of({
        pet(R"("id":"keep-1")"),
        pet(R"("id":"Upper")"),
        pet(R"("id":")" + std::string(101, 'a') + R"(")"),
        pet(R"("id":")" + std::string(100, 'b') + R"(")"),
        pet(R"("id":"")"),
        pet(R"("id":"has space")"),
        pet(R"("id":"banned","ownerShadowbanned":true)"),
        pet(R"("id":"shown-owner","ownerShadowbanned":false)"),
        pet(R"("id":"nsfw","tags":["cute","nsfw"])"),
        pet(R"("id":"caps_tag","tags":["NSFW","nsfw-ish"])"),
        R"({"id":"no-preview","posterUrl":"/p.png"})",
        R"({"id":"null-preview","posterUrl":"/p.png","previewUrl":null})",
        R"({"id":"slashes","posterUrl":"//evil.example/p.png","previewUrl":"/v.png"})",
        R"({"id":"foreign","posterUrl":"https://evil.example/p.png","previewUrl":"/v.png"})",
        R"({"id":"lookalike","posterUrl":"https://meadow.example.evil/p.png","previewUrl":"/v.png"})",
        R"({"id":"absolute","posterUrl":"https://meadow.example/a/p.png","previewUrl":"/"})",
    });
    auto page = gallery::read_gallery_page(kService, body);
    ASSERT_TRUE(page.ok()) << page.error().message;
    EXPECT_THAT(ids(*page), testing::ElementsAre("keep-1", std::string(100, 'b'), "shown-owner", "caps_tag", "absolute"));
    EXPECT_EQ(page->page, 2u);
    EXPECT_EQ(page->total, 80u);
    EXPECT_EQ(page->total_pages, 3u);
    EXPECT_EQ(page->pets.back().poster_url, "https://meadow.example/a/p.png");
    // The shortest path that is accepted: "/" simply gives the base with a slash.
    EXPECT_EQ(page->pets.back().preview_url, "https://meadow.example/");
}

TEST(GalleryAnswer, ShapesEachPetForTheTab) {
    // The first pet sets each field that is passed on, with a download count at the 32-bit maximum
    // and an unknown nested key that is skipped. A display name of nothing but spaces, U+3000
    // included, falls back to the id, while " Mochi " keeps its spaces. An empty ownerName is used
    // as it is and gives an empty creator; a null one falls through to ownerHandle.
    const std::string body = page_of({
        R"({"id":"full","displayName":" Mochi ","description":"Round.","tags":["cat"],"posterUrl":"/p/1.png",
            "previewUrl":"https://meadow.example/v/1.png","ownerName":"Ann","ownerHandle":"ann","likeCount":7,
            "downloadCount":4294967295,"unknown":{"deep":[1,2]}})",
        pet(R"("id":"blank-name","displayName":" \u3000 ","ownerName":"","ownerHandle":"handle")"),
        pet(R"("id":"handle-only","displayName":null,"ownerName":null,"ownerHandle":"hh")"),
    });
    auto page = gallery::read_gallery_page(kService, body);
    ASSERT_TRUE(page.ok()) << page.error().message;
    // The output has its own key names and order: likeCount becomes likes, and totalPages comes
    // before total.
    EXPECT_EQ(json::write_compact(gallery::to_json(*page)),
              R"({"pets":[)"
              R"({"id":"full","displayName":" Mochi ","description":"Round.","creator":"Ann","tags":["cat"],)"
              R"("posterUrl":"https://meadow.example/p/1.png","previewUrl":"https://meadow.example/v/1.png","likes":7,"downloads":4294967295},)"
              R"({"id":"blank-name","displayName":"blank-name","description":"","creator":"","tags":[],)"
              R"("posterUrl":"https://meadow.example/p.png","previewUrl":"https://meadow.example/v.png","likes":0,"downloads":0},)"
              R"({"id":"handle-only","displayName":"handle-only","description":"","creator":"hh","tags":[],)"
              R"("posterUrl":"https://meadow.example/p.png","previewUrl":"https://meadow.example/v.png","likes":0,"downloads":0}],)"
              R"("page":2,"totalPages":3,"total":80})");
}

TEST(GalleryAnswer, AnEmptiedListKeepsTheNumbers) {
    // The only pet is dropped for its upper-case id. The numbers are the gallery's own and are not
    // recounted from what is left.
    auto page = gallery::read_gallery_page(kService, page_of({pet(R"("id":"BAD")")}, R"("page":1,"total":5,"totalPages":9)"));
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(page->pets.empty());
    EXPECT_EQ(json::write_compact(gallery::to_json(*page)), R"({"pets":[],"page":1,"totalPages":9,"total":5})");
}

TEST(GalleryAnswer, AnUnreadableAnswerFailsTheWholePage) {
    // Here a single bad value fails everything, where a merely unwanted pet would just be left
    // out. A field that may be missing may still not be null, as with tags and ownerShadowbanned.
    // Counts must be whole and fit 32 bits, duplicate keys are errors both in a pet and in the
    // page, and text after the closing brace is refused.
    const std::string bodies[] = {
        R"({"pets":[],"page":1,"totalPages":1})",
        page_of({pet(R"("id":"a","tags":null)")}),
        page_of({pet(R"("id":"a","likeCount":-1)")}),
        page_of({pet(R"("id":"a","likeCount":4294967296)")}),
        page_of({pet(R"("id":"a","likeCount":1.5)")}),
        page_of({pet(R"("id":"a","ownerShadowbanned":null)")}),
        page_of({pet(R"("id":"a","displayName":7)")}),
        page_of({pet(R"("id":"a","id":"b")")}),
        page_of({pet(R"("displayName":"no id")")}),
        page_of({pet(R"("id":"a","tags":["x",1])")}),
        R"({"pets":[],"page":1,"page":1,"total":0,"totalPages":0})",
        R"({"pets":{},"page":1,"total":0,"totalPages":0})",
        R"([])",
        "<html>busy</html>",
        "",
        R"({"pets":[],"page":1,"total":0,"totalPages":0} trailing)",
    };
    for (const std::string& body : bodies) {
        auto page = gallery::read_gallery_page(kService, body);
        ASSERT_FALSE(page.ok()) << body;
        // The message has a fixed opening, then the reader's reason with its line in brackets.
        // That holds for an empty body too.
        EXPECT_THAT(page.error().message, StartsWith("Purrlocke can't read what Pet Meadow sent (")) << body;
        EXPECT_THAT(page.error().message, HasSubstr(" line ")) << body;
        EXPECT_TRUE(page.error().message.ends_with(").")) << body;
    }
}

TEST(GalleryImages, OnlyTheGalleryOriginIsAdmitted) {
    struct Case {
        const char* address;
        std::optional<std::string> result;
    };
    // A path with one leading slash is joined to the base, and a full address must start with
    // exactly the base and a slash. Two leading slashes name a host of their own, so that form is
    // refused even for the gallery's host. Demanding the slash after the base is what keeps
    // meadow.example.evil out. Upper-case HTTPS fails because the text is compared as it stands.
    const Case cases[] = {
        {"/", "https://meadow.example/"},
        {"/img/a.png", "https://meadow.example/img/a.png"},
        {"https://meadow.example/img/a.png", "https://meadow.example/img/a.png"},
        {"//meadow.example/img/a.png", std::nullopt},
        {"https://meadow.example", std::nullopt},
        {"https://meadow.example.evil/a.png", std::nullopt},
        {"HTTPS://meadow.example/a.png", std::nullopt},
        {"http://meadow.example/a.png", std::nullopt},
        {"img/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(gallery::absolute_gallery_url(kService, c.address), c.result) << c.address;
}

TEST(GalleryIds, AcceptableIds) {
    EXPECT_TRUE(gallery::is_acceptable_pet_id("cat_1-b"));
    EXPECT_TRUE(gallery::is_acceptable_pet_id(std::string(100, 'z')));
    // Lower-case letters, digits, underscore and hyphen are allowed, from 1 to 100 of them. Dots
    // and slashes must stay out because the id becomes part of both the request path and the name
    // of the saved file.
    for (std::string bad : {std::string(), std::string(101, 'z'), std::string("Cat"), std::string("a.b"), std::string("a/b"),
                            std::string(".."), std::string("caf\xC3\xA9")})
        EXPECT_FALSE(gallery::is_acceptable_pet_id(bad)) << bad;
}

// --- against a loopback gallery ---------------------------------------------------

struct LoopbackGallery : testing::Test {
    // The answer to every request, whatever its target. Declared before server, whose handler
    // reads it.
    HttpServerReply next;
    HttpServer server{[this](const HttpServerRequest&) { return next; }};
    net::CurlClient client{gallery_testing::loopback_options()};
    // Has to come after server, since the base address contains the server's port.
    gallery::Service service = gallery_testing::loopback_service(server);
    TempDir temp;
};

TEST_F(LoopbackGallery, FetchesAndReadsAPage) {
    next.body = page_of({R"({"id":"a","posterUrl":"/p.png","previewUrl":"/v.png"})"});
    // The same rules as in the address table, now seen on the wire: page 0 goes out as 1, the
    // search is trimmed and the kind All is left out.
    auto page = gallery::fetch_gallery_page(client, service, {"  cat ", GallerySort::Popular, GalleryKind::All, 0});
    ASSERT_TRUE(page.ok()) << page.error().message;
    ASSERT_EQ(page->pets.size(), 1u);
    EXPECT_EQ(page->pets[0].poster_url, service.base + "/p.png");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/pets?page=1&pageSize=36&q=cat&sort=popular");
    EXPECT_EQ(requests[0].headers["user-agent"], "Purrlocke/0.1.0");
}

TEST_F(LoopbackGallery, ListFailuresBecomeSentences) {
    struct Case {
        int status;
        std::size_t body_size;
        std::string message;
    };
    // A 404 has no sentence of its own here, whereas for a package it means the pet is gone. In
    // the last row the status is fine and the body is one byte over the cap; the size is reported,
    // not that a body of spaces can't be read.
    const Case cases[] = {
        {429, 0, "Too many requests to Pet Meadow just now. Try again in a minute."},
        {500, 0, "Something went wrong at Pet Meadow (500). Try again later."},
        {404, 0, "Something went wrong at Pet Meadow (404). Try again later."},
        {200, gallery::kListBodyCap + 1, "That download is too big to be a pet."},
    };
    for (const Case& c : cases) {
        // Starts each row from a default reply, so nothing set for the previous row remains.
        next = {};
        next.status = c.status;
        next.body = std::string(c.body_size, ' ');
        auto page = gallery::fetch_gallery_page(client, service, {});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error().message, c.message);
    }
}

TEST_F(LoopbackGallery, AnUnreachableGalleryIsAConnectionSentence) {
    gallery::Service gone = service;
    {
        // This server takes a port and gives it up at the end of the block, so the base address
        // then names a port where it no longer listens.
        HttpServer closed([](const HttpServerRequest&) { return HttpServerReply{}; });
        gone.base = "http://127.0.0.1:" + std::to_string(closed.port());
    }
    auto page = gallery::fetch_gallery_page(client, gone, {});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().message, "Couldn't reach Pet Meadow. Check your internet connection.");
}

TEST_F(LoopbackGallery, DownloadsAPackageIntoTheStagingFolder) {
    // Not a real zip: the download step saves the bytes as they come and leaves judging them to
    // the import.
    next.body = "PK\x03\x04 package bytes";
    const auto staging = temp / "gallery";
    // The staging folder doesn't exist yet; the download makes it.
    auto saved = gallery::download_gallery_pet(client, service, "mochi-2", staging);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(*saved, staging / "mochi-2.codex-pet.zip");
    std::ifstream in(*saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), next.body);
    EXPECT_EQ(server.requests().at(0).target, "/api/pets/mochi-2/download");
    // A second download of the same pet replaces the file.
    next.body = "newer";
    ASSERT_TRUE(gallery::download_gallery_pet(client, service, "mochi-2", staging).ok());
    std::ifstream again(*saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "newer");
    // One entry means that the second download left no partial file and no second name beside the
    // first.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(staging), {}), 1);
}

TEST_F(LoopbackGallery, AnUnacceptableIdIsRefusedWithoutARequest) {
    for (std::string id : {std::string("Mochi"), std::string(101, 'a'), std::string("../x"), std::string()}) {
        auto saved = gallery::download_gallery_pet(client, service, id, temp / "gallery");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message, "That isn't a pet from Pet Meadow.");
    }
    EXPECT_EQ(server.request_count(), 0u);
    // The id is checked before the folder is made as well as before the request.
    EXPECT_FALSE(std::filesystem::exists(temp / "gallery"));
}

TEST_F(LoopbackGallery, DownloadFailuresSaveNothing) {
    struct Case {
        int status;
        bool oversize;
        std::string message;
    };
    const Case cases[] = {
        {404, false, "This pet is no longer on Pet Meadow."},
        {429, false, "Too many requests to Pet Meadow just now. Try again in a minute."},
        {500, false, "Something went wrong at Pet Meadow (500). Try again later."},
        {200, true, "That download is too big to be a pet."},
    };
    for (const Case& c : cases) {
        next = {};
        next.status = c.status;
        // One byte over the cap. omit_length stays unset here, unlike in the direct link test.
        if (c.oversize) next.body = std::string(gallery::kDownloadCap + 1, 'x');
        auto saved = gallery::download_gallery_pet(client, service, "mochi", temp / "gallery");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().message, c.message);
        // No partial file and not even the folder may remain. Each row also depends on this, as
        // they share one path.
        EXPECT_FALSE(std::filesystem::exists(temp / "gallery")) << c.status;
    }
}

// --- pruning ------------------------------------------------------------------------

void set_mtime(const std::filesystem::path& p, std::chrono::system_clock::time_point t) {
    // The time is split into whole seconds and the rest: 1500000000 ns gives tv_sec 1 and tv_nsec
    // 500000000. It must not lie before 1970, because the negative remainder would not be a valid
    // tv_nsec.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ns / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = ns % 1000000000;
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself and not of what it points at, which the
    // prune test needs for its link. The first entry of times is the access time, the second the
    // modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(PruneStaging, DeletesWhatIsOlderThanAnHour) {
    TempDir temp;
    // Taken once and handed to prune_staging as well, so the one-hour limit can be tested to the
    // second however long the test takes.
    const auto now = std::chrono::system_clock::now();
    const auto folder = temp / "staging";
    temp.write("staging/exactly-an-hour.zip", "a");
    temp.write("staging/older.zip", "b");
    temp.write("staging/future.zip", "c");
    temp.write("staging/url-1/inner.gif", "d");
    temp.write("elsewhere/keep.txt", "e");
    std::filesystem::create_directory_symlink(temp / "elsewhere", folder / "link");
    // Exactly 3600 seconds old still stays; 3601 is the first whole second that goes. A time in
    // the future counts as not old.
    set_mtime(folder / "exactly-an-hour.zip", now - 3600s);
    set_mtime(folder / "older.zip", now - 3601s);
    set_mtime(folder / "future.zip", now + 7200s);
    // Set after inner.gif was written, because adding a file renews the folder's own time. That
    // time alone decides: the file inside is new, yet the whole folder goes.
    set_mtime(folder / "url-1", now - 4000s);
    set_mtime(folder / "link", now - 4000s);

    gallery::prune_staging(folder, now);

    EXPECT_TRUE(std::filesystem::exists(folder / "exactly-an-hour.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder / "older.zip"));
    EXPECT_TRUE(std::filesystem::exists(folder / "future.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder / "url-1"));
    // is_symlink looks at the link itself, while exists would follow it to the folder, which is
    // still there.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_TRUE(std::filesystem::exists(temp / "elsewhere/keep.txt"));  // a link is removed, never followed
}

TEST(PruneStaging, AMissingFolderIsNothingToDo) {
    TempDir temp;
    // The time is left to its default here. Pruning must neither fail on a missing folder nor
    // create it.
    gallery::prune_staging(temp / "none");
    EXPECT_FALSE(std::filesystem::exists(temp / "none"));
}

// --- sentences and names ---------------------------------------------------------------

TEST(GallerySentences, MapEveryFailure) {
    using K = net::HttpErrorKind;
    struct Case {
        net::HttpError error;
        std::string gallery;
        std::string url;
    };
    const std::string unreachable = "Couldn't reach Pet Meadow. Check your internet connection.";
    const std::string cannot = "Couldn't download that. Check the address and your internet connection.";
    // The same error is worded twice, once for the gallery and once for an address the user gave.
    // Only the gallery has a special sentence for 429. An insecure address reads as a failed
    // connection on the gallery side, while the other side states the https rule.
    const Case cases[] = {
        {{K::Status, 429, ""}, "Too many requests to Pet Meadow just now. Try again in a minute.", "That address answered with an error (429)."},
        {{K::Status, 503, ""}, "Something went wrong at Pet Meadow (503). Try again later.", "That address answered with an error (503)."},
        {{K::TooLarge, 0, ""}, "That download is too big to be a pet.", "That file is larger than 48 MB."},
        {{K::Insecure, 0, ""}, unreachable, "Purrlocke only downloads from https:// addresses."},
        {{K::Timeout, 0, ""}, unreachable, cannot},
        {{K::Connect, 0, ""}, unreachable, cannot},
        {{K::Tls, 0, ""}, unreachable, cannot},
        {{K::TooManyRedirects, 0, ""}, unreachable, cannot},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gallery::gallery_error_message(kService, c.error), c.gallery);
        EXPECT_EQ(gallery::url_error_message(c.error), c.url);
    }
}

// A build may name its gallery with a lower-case phrase: no sentence starts
// with the name, so each still opens with a capital.
TEST(GallerySentences, ReadRightWithALowerCaseName) {
    using K = net::HttpErrorKind;
    const gallery::Service lower{"https://meadow.example", "the pet gallery"};
    std::vector<std::string> sentences;
    for (net::HttpError error : {net::HttpError{K::Status, 429, ""}, net::HttpError{K::Status, 500, ""},
                                 net::HttpError{K::Connect, 0, ""}, net::HttpError{K::TooLarge, 0, ""}})
        sentences.push_back(gallery::gallery_error_message(lower, error));
    // A lone opening brace is unfinished JSON and brings out the sentence for an unreadable
    // answer.
    auto unreadable = gallery::read_gallery_page(lower, "{");
    ASSERT_FALSE(unreadable.ok());
    sentences.push_back(unreadable.error().message);
    TempDir temp;
    // The id has capitals and spaces, so it is refused before any request and the real agent sends
    // nothing.
    auto foreign = gallery::download_gallery_pet(gallery::gallery_agent(), lower, "Not An Id", temp / "staging");
    ASSERT_FALSE(foreign.ok());
    sentences.push_back(foreign.error().message);
    for (const std::string& sentence : sentences) {
        ASSERT_FALSE(sentence.empty());
        // isupper is undefined for negative values, which a plain char may hold, hence the cast.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence[0]))) << sentence;
    }
}

TEST(FileNameFromUrl, KeepsASafeLastSegment) {
    struct Case {
        const char* url;
        const char* name;
    };
    // The name is the last path segment without query or fragment. The percent sign is replaced by
    // an underscore, and dots and underscores at the front are stripped. So %2e%2e%2fetc first
    // turns into _2e_2e_2fetc and then into 2e_2e_2fetc, and never into a path. If nothing is
    // left, as with _._ or a path ending in a slash, the name is "download". A plain space gives
    // the same name as %20.
    const Case cases[] = {
        {"https://x.example/files/Cat%20Pet.zip", "Cat_20Pet.zip"},
        {"https://x.example/files/Cat Pet.zip", "Cat_20Pet.zip"},
        {"https://x.example/..hidden.gif", "hidden.gif"},
        {"https://x.example/a/", "download"},
        {"https://x.example", "download"},
        {"https://x.example/_._", "download"},
        {"https://x.example/sheet.png?size=2#top", "sheet.png"},
        {"https://x.example/a/b/pet.codex-pet.zip", "pet.codex-pet.zip"},
        {"https://x.example/%2e%2e%2fetc", "2e_2e_2fetc"},
        {"mailto:someone", "download"},
    };
    for (const Case& c : cases) {
        auto url = net::parse_url(c.url);
        ASSERT_TRUE(url.ok()) << c.url;
        EXPECT_EQ(gallery::file_name_from_url(*url), c.name) << c.url;
    }
    // Filled in by hand and not parsed, so that raw bytes outside ASCII reach the function.
    net::Url raw;
    raw.scheme = "https";
    raw.path = {"caf\xC3\xA9.gif"};
    // The two bytes of the accented letter give one underscore, not two.
    EXPECT_EQ(gallery::file_name_from_url(raw), "caf_.gif");
}

}  // namespace

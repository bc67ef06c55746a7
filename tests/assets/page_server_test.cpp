/*
 * Checks how a request path becomes an answer: which file of a table is found, which headers go
 * with it and how the Content-Security-Policy is completed with style nonces and script hashes.
 * Several tests call assets::serve on the small table from pages(), whose bodies tell which file
 * answered; complete_policy is also tested alone, and the last test goes through page_lookup to
 * the embedded pages. A fixture has to stay in a variable while its table is used, because the
 * table points into it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "assets/brotli_fixture.h"
#include "assets/page_server.h"

namespace {

using assets::testing::FixtureTable;

// The value of the first header with exactly this name, or none, so that a test can also assert
// absence.
std::optional<std::string> header(const shell::SchemeResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return std::nullopt;
}

// Holds the nonce placeholder; "/card.html" has none, so its policy is expected without a nonce.
const std::string kPet = R"(<html><head><style nonce="__STYLE_NONCE__">canvas{}</style></head><body>pet</body></html>)";

FixtureTable pages() {
    FixtureTable t;
    t.add("/index.html", "text/html", "<html>manager</html>");
    t.add("/pet.html", "text/html", kPet);
    t.add("/card.html", "text/html", "<html>card</html>");
    t.add("/help/index.html", "text/html", "<html>help</html>");
    t.add("/assets/pet-1.js", "text/javascript", "pet()");
    t.add("/assets/a b.png", "image/png", "PNG");
    t.add_hash("'sha256-AAAA'");
    t.add_hash("'sha256-BBBB'");
    return t;
}

TEST(PageRequests, FindTheirFileWithFallbacks) {
    auto fixture = pages();
    auto table = fixture.table();
    const auto& config = config::app_config();
    struct Case {
        const char* path;
        const char* body_has;
    };
    // For "/help" neither that key nor "/help.html" exists, so "/help/index.html" answers. "%70"
    // is "p", and "%20" is the space in the key "/assets/a b.png".
    const Case cases[] = {
        {"", "manager"},
        {"/", "manager"},
        {"/index.html", "manager"},
        {"/pet.html?debug=1", "pet"},
        {"/pet.html#top", "pet"},
        {"/pet", "pet"},             // ".html" added
        {"/pet/", "pet"},            // one trailing "/" dropped
        {"/help", "help"},           // "/index.html" added
        {"/%70et.html", "pet"},      // percent-escapes decoded
        {"/assets/a%20b.png", "PNG"},
        {"/card.html", "card"},
        {"/nowhere/at/all", "manager"},  // anything else: the manager page
        {"/../index.html", "manager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = assets::serve(table, config, c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find(c.body_has), std::string::npos) << r->body;
    }
}

// A stream that does not decompress is passed over like an absent key, so the request falls back
// to the manager page. When that page is damaged as well, nothing is left to fall back to and the
// request gets no answer.
TEST(PageRequests, DamagedStreamCountsAsMissing) {
    FixtureTable t;
    t.add("/index.html", "text/html", "<html>manager</html>");
    t.add_raw("/card.html", "text/html", "not brotli", 17);
    auto r = assets::serve(t.table(), config::app_config(), "/card.html");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "<html>manager</html>");

    FixtureTable broken;
    broken.add_raw("/index.html", "text/html", "not brotli", 17);
    EXPECT_FALSE(assets::serve(broken.table(), config::app_config(), "/"));
}

TEST(PageAnswers, CarryContentTypeAndOnlyPagesAPolicy) {
    auto fixture = pages();
    auto table = fixture.table();
    auto script = assets::serve(table, config::app_config(), "/assets/pet-1.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->content_type, "text/javascript");
    EXPECT_EQ(header(*script, "Content-Type"), "text/javascript");
    EXPECT_FALSE(header(*script, "Content-Security-Policy"));

    auto page = assets::serve(table, config::app_config(), "/card.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(header(*page, "Content-Type"), "text/html");
    // script-src stands last and lists the table's two hashes after 'self', in the order they were
    // added.
    EXPECT_EQ(header(*page, "Content-Security-Policy"),
              "connect-src 'self' ipc: http://ipc.localhost purrlocke: http://purrlocke.localhost; "
              "default-src 'self'; font-src 'self' data:; "
              "img-src 'self' data: blob: purrlocke: http://purrlocke.localhost " +
                  config::app_config().gallery_origin +
                  "; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'");
}

// The number in the page's style tag and the one in the policy have to agree, or a browser drops
// the page's own style: once style-src has a nonce, 'unsafe-inline' is ignored. Both loads use the
// same table, so differing numbers show that they are made per answer.
TEST(PageAnswers, EachLoadGetsItsOwnStyleNonce) {
    auto fixture = pages();
    auto table = fixture.table();
    std::vector<std::string> nonces;
    for (int i = 0; i < 2; ++i) {
        auto r = assets::serve(table, config::app_config(), "/pet.html");
        ASSERT_TRUE(r);
        std::smatch in_page;
        ASSERT_TRUE(std::regex_search(r->body, in_page, std::regex(R"re(<style nonce="([0-9]+)">)re")));
        EXPECT_EQ(r->body.find(assets::kStyleNoncePlaceholder), std::string::npos);
        auto policy = *header(*r, "Content-Security-Policy");
        EXPECT_NE(policy.find("style-src 'self' 'nonce-" + in_page[1].str() + "' 'unsafe-inline'"), std::string::npos)
            << policy;
        nonces.push_back(in_page[1]);
    }
    EXPECT_NE(nonces[0], nonces[1]);
}

TEST(Policy, IsCompletedWithNoncesAndHashes) {
    using D = config::Directive;
    struct Case {
        const char* name;
        std::vector<D> base;
        std::vector<std::string> nonces, hashes;
        const char* expected;
    };
    // Nonces go right after 'self' and ahead of the existing sources, hashes at the end. 'self' is
    // put in front when an extended directive lacks it, and runs of blanks shrink to one. In these
    // rows a missing style-src is created when there are nonces and a missing script-src when
    // there are hashes.
    const Case cases[] = {
        {"nothing to add", {{"default-src", "'self'"}}, {}, {}, "default-src 'self'"},
        {"style-src created", {{"default-src", "'self'"}}, {"7"}, {},
         "default-src 'self'; style-src 'self' 'nonce-7'"},
        {"'self' put first", {{"style-src", "'unsafe-inline'"}}, {"1", "2"}, {},
         "style-src 'self' 'nonce-1' 'nonce-2' 'unsafe-inline'"},
        {"script-src kept and extended", {{"script-src", "'wasm-unsafe-eval'"}}, {}, {"'sha256-X'"},
         "script-src 'self' 'wasm-unsafe-eval' 'sha256-X'"},
        {"extra spaces", {{"img-src", "  'self'   data: "}}, {}, {"'sha256-X'"},
         "img-src 'self' data:; script-src 'self' 'sha256-X'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assets::complete_policy(c.base, c.nonces, c.hashes), c.expected);
    }
}

TEST(PageLookup, ServesTheEmbeddedManagerPageUnderItsPolicy) {
    auto lookup = assets::page_lookup();
    auto r = lookup("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->content_type, "text/html");
    auto policy = header(*r, "Content-Security-Policy");
    ASSERT_TRUE(policy);
    std::string script_src = "script-src 'self'";
    // Expects the embedded hashes directly after 'self', in table order; the surrounding
    // directives are left open.
    for (const auto& h : assets::embedded().script_hashes) script_src += " " + std::string(h);
    EXPECT_NE(policy->find(script_src), std::string::npos) << *policy;
}

}  // namespace

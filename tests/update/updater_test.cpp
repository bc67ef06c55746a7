/*
 * Checks the path of an update from feed to verified package, without a network. Plain functions
 * come first: signature checking, version order and the rule for addresses. The fixture then
 * builds an Updater over a fake transport, where a test sets the answer for an address and calls
 * check() or download(). Keys are made afresh, so a package must be signed with the fixture's
 * secret key to pass against the public key in the updater's configuration.
 */
#include "update/updater.h"

#include <gtest/gtest.h>

#include "update/fixture.h"

namespace update {
namespace {

using testing::FakeTransport;
using testing::make_keys;

// A signature binds both the package bytes and a version. A wrong key and changed bytes give the
// same kind, SignatureMismatch, while a signature that is correct for the bytes but names 1.2.2 is
// refused for 1.2.3 with a kind of its own.
TEST(VerifyPackage, OnlyTheRightKeyAndVersionPass) {
    const auto keys = make_keys();
    const auto other = make_keys();
    const std::string package = "the new program";
    const std::string good = sign_package(keys.secret, "1.2.3", package);
    struct Case {
        const char* name;
        std::string pubkey, signature, version, package;
        // Unset means that the package must pass.
        std::optional<FailureKind> failure;
    };
    const Case cases[] = {
        {"good", keys.public_key, good, "1.2.3", package, std::nullopt},
        {"other key", other.public_key, good, "1.2.3", package, FailureKind::SignatureMismatch},
        {"changed byte", keys.public_key, good, "1.2.3", "the new programme", FailureKind::SignatureMismatch},
        {"signed for another version", keys.public_key, sign_package(keys.secret, "1.2.2", package), "1.2.3", package,
         FailureKind::SignatureOtherVersion},
        {"names no version", keys.public_key, sign_package(keys.secret, "", package), "1.2.3", package,
         FailureKind::SignatureNoVersion},
        {"not base64", keys.public_key, "%%%not base64%%%", "1.2.3", package, FailureKind::SignatureBase64},
        {"too short", keys.public_key, "AAAA", "1.2.3", package, FailureKind::SignatureDecode},
    };
    for (const Case& c : cases) {
        auto result = verify_package(c.pubkey, c.signature, c.version, c.package, true);
        if (!c.failure) {
            EXPECT_TRUE(result.ok()) << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().kind, *c.failure) << c.name;
        }
    }
}

// The answer has three values: true, false, or unset when the candidate is no full semantic
// version, as with "1.2" (no patch number) and "1.02.0" (leading zero). Numbers compare as
// numbers, so 0.10.0 is above 0.9.0 and beta.11 above beta.2, where text order would say the
// opposite. A release is above its own betas, build metadata doesn't count, and a leading "v" is
// accepted.
TEST(Versions, NewerFollowsSemanticVersionOrder) {
    struct Case {
        const char* candidate;
        const char* current;
        std::optional<bool> newer;
    };
    const Case cases[] = {
        {"0.1.1", "0.1.0", true},   {"0.1.0", "0.1.0", false},     {"0.0.9", "0.1.0", false},
        {"1.0.0", "0.9.9", true},   {"0.10.0", "0.9.0", true},     {"1.0.0", "1.0.0-beta.2", true},
        {"1.0.0-beta.2", "1.0.0", false}, {"1.0.0-beta.11", "1.0.0-beta.2", true}, {"1.0.0+build7", "1.0.0", false},
        {"v1.2.0", "1.1.0", true},  {"1.2", "1.1.0", std::nullopt}, {"1.02.0", "1.1.0", std::nullopt},
        {"", "1.0.0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate;
}

TEST(SecureAddress, HttpsOrThisMachineOnly) {
    EXPECT_TRUE(secure_address("https://updates.example.org/latest.json"));
    EXPECT_TRUE(secure_address("http://127.0.0.1:8080/latest.json"));
    EXPECT_TRUE(secure_address("http://localhost/x"));
    EXPECT_FALSE(secure_address("http://updates.example.org/latest.json"));
    // The whole host must match, not its beginning: this name starts like the loopback address but
    // belongs to another domain. In the next one the host is what follows the "@".
    EXPECT_FALSE(secure_address("http://127.0.0.1.evil.example/x"));
    EXPECT_FALSE(secure_address("http://user@evil.example/x"));
    EXPECT_FALSE(secure_address("file:///etc/passwd"));
    // The right scheme is not enough; an address without a host is refused.
    EXPECT_FALSE(secure_address("https://"));
}

struct UpdaterTest : ::testing::Test {
    // The updater keeps using this transport after it is built, so answers set later still reach
    // it. The fixture owns it and outlives the updaters, which are locals of the tests.
    FakeTransport net;
    testing::Keys keys = make_keys();
    const std::string feed_url = "https://updates.test/latest.json";
    const std::string package_url = "https://updates.test/p";

    Updater build(std::vector<std::string> targets = {"linux-x86_64"}) {
        // 0.1.0 is the running version, the one that check() compares the feed's version with.
        UpdaterConfig config{{feed_url}, keys.public_key, true, "0.1.0", std::move(targets)};
        auto updater = Updater::build(config, net, nullptr);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't stand
        // in a function that returns an Updater.
        EXPECT_TRUE(updater.ok());
        return std::move(updater).value();
    }
};

TEST_F(UpdaterTest, BuildRefusesConfigurationsThatCannotWork) {
    struct Case {
        std::vector<std::string> endpoints;
        std::string key;
        FailureKind kind;
    };
    // These are refused by build() itself, before any check. A key that can't be used is reported
    // as SignatureDecode, the same kind as a signature that is too short.
    const Case cases[] = {
        {{}, keys.public_key, FailureKind::NoEndpoint},
        {{"http://updates.test/latest.json"}, keys.public_key, FailureKind::InsecureEndpoint},
        {{feed_url}, "", FailureKind::SignatureDecode},
        {{feed_url}, "AAAA", FailureKind::SignatureDecode},
    };
    for (const Case& c : cases) {
        auto updater = Updater::build({c.endpoints, c.key, true, "0.1.0", {"linux-x86_64"}}, net, nullptr);
        ASSERT_FALSE(updater.ok());
        EXPECT_EQ(updater.error().kind, c.kind);
    }
}

// An ok result that holds nothing means there is no newer release; it is not a failure. The
// signature here is only the text "sig" and 0.2.0 is still found, so check() doesn't verify it;
// that is left to download().
TEST_F(UpdaterTest, CheckFindsOnlyNewerReleasesForThisCopy) {
    auto updater = build();
    net.serve_body(feed_url, testing::feed("0.1.0", "linux-x86_64", package_url, "sig"));
    auto same = updater.check();
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(*same);

    net.serve_body(feed_url, testing::feed("0.0.9", "linux-x86_64", package_url, "sig"));
    ASSERT_TRUE(updater.check().ok());
    EXPECT_FALSE(*updater.check());

    // The notes go in as JSON source, hence the inner quotes, and come out as plain text.
    net.serve_body(feed_url, testing::feed("0.2.0", "linux-x86_64", package_url, "sig", R"("New hats.")"));
    auto newer = updater.check();
    ASSERT_TRUE(newer.ok());
    ASSERT_TRUE(*newer);
    EXPECT_EQ((*newer)->version, "0.2.0");
    EXPECT_EQ((*newer)->notes, "New hats.");
    EXPECT_EQ((*newer)->url, package_url);
}

TEST_F(UpdaterTest, CheckFailuresHaveTheirKinds) {
    auto updater = build({"linux-x86_64-appimage"});
    struct Case {
        const char* name;
        FakeTransport::Answer answer;
        FailureKind kind;
    };
    // The cut off answer has status 200, yet its kind is Request and not ManifestNotJson: the
    // broken transfer counts before the partial text is judged. A package offered over plain http
    // already fails in check(), so it never becomes an update to download.
    const Case cases[] = {
        {"server error", {500, "oops"}, FailureKind::Request},
        {"not json", {200, "<html>"}, FailureKind::ManifestNotJson},
        {"no version", {200, R"({"packages":{}})"}, FailureKind::NoManifest},
        {"other target", {200, testing::feed("0.2.0", "linux-x86_64-deb", package_url, "s")}, FailureKind::NoTarget},
        {"plain http package", {200, testing::feed("0.2.0", "linux-x86_64-appimage", "http://evil.test/p", "s")},
         FailureKind::Url},
        {"cut off", {200, "{\"version\":", std::nullopt, 4, "Connection reset"}, FailureKind::Request},
    };
    for (const Case& c : cases) {
        net.serve(feed_url, c.answer);
        auto result = updater.check();
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
    }
    net.serve(feed_url, {});
    EXPECT_FALSE(build().check().ok());
}

// The signature must be made for the same version as in the details, here 0.2.0, or the package
// would be refused even with the right bytes.
TEST_F(UpdaterTest, DownloadVerifiesTheWholePackage) {
    auto updater = build();
    UpdateDetails details{.version = "0.2.0", .url = package_url};
    const std::string package(1000, 'p');
    details.signature = sign_package(keys.secret, "0.2.0", package);
    // 1000 bytes in pieces of 100 make the 10 progress calls counted below, each with the full
    // size as its total.
    net.serve_body(package_url, package, 100);
    std::size_t chunks = 0;
    auto got = updater.download(details, [&](std::size_t, std::optional<std::uint64_t> total) {
        ++chunks;
        EXPECT_EQ(total, 1000u);
    });
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, package);
    EXPECT_EQ(chunks, 10u);
    EXPECT_EQ(net.last_accept(), "application/octet-stream");

    // One byte more than was signed is enough to fail. The progress callback may be null.
    net.serve_body(package_url, package + "x", 100);
    auto tampered = updater.download(details, nullptr);
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error().kind, FailureKind::SignatureMismatch);

    // An HTTP error gives Download here, where the same sort of error in check() gives Request.
    net.serve(package_url, {404, "gone"});
    auto missing = updater.download(details, nullptr);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, FailureKind::Download);
}

}  // namespace
}  // namespace update

#include "net/http.h"

#include <gtest/gtest.h>

#include "support/http_server.h"

namespace {

using namespace std::chrono_literals;
using net::HttpErrorKind;
using testing_support::HttpServer;
using testing_support::HttpServerReply;
using testing_support::HttpServerRequest;

net::CurlClient loopback_client(bool https_only = false) {
    net::ClientOptions options;
    options.user_agent = "Purrlocke/9.8.7";
    options.https_only = https_only;
    if (https_only) options.http_hosts = {"127.0.0.1"};
    return net::CurlClient(options);
}

HttpServerReply text(std::string body, int status = 200) {
    HttpServerReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TEST(HttpClient, GetsTheBodyAndSendsTheUserAgent) {
    HttpServer server([](const HttpServerRequest&) { return text("hello"); });
    auto client = loopback_client();
    auto result = client.get(server.url("/a?b=c"), 5s, 100);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hello");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/a?b=c");
    EXPECT_EQ(requests[0].headers["user-agent"], "Purrlocke/9.8.7");
}

TEST(HttpClient, ThePostBodyAndHeadersReachTheServer) {
    HttpServer server([](const HttpServerRequest& r) { return text(r.method + ":" + r.body); });
    auto client = loopback_client();
    net::HttpRequest request;
    request.method = "POST";
    request.url = server.url("/upload");
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = std::string("\0binary", 7);
    request.timeout = 5s;
    auto result = client.send(request);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->body, std::string("POST:\0binary", 12));
    EXPECT_EQ(server.requests()[0].headers["content-type"], "application/octet-stream");
}

TEST(HttpClient, StatusesOfFourHundredAndAboveAreErrorsCarryingTheCode) {
    for (int status : {400, 404, 429, 500, 503}) {
        HttpServer server([status](const HttpServerRequest&) { return text("nope", status); });
        auto client = loopback_client();
        auto result = client.get(server.url(), 5s, 100);
        ASSERT_FALSE(result.ok()) << status;
        EXPECT_EQ(result.error().kind, HttpErrorKind::Status);
        EXPECT_EQ(result.error().status, status);
    }
}

TEST(HttpClient, AnErrorAnswerIsAnErrorEvenWhenItsBodyIsOverTheCap) {
    HttpServer server([](const HttpServerRequest&) { return text(std::string(5000, 'x'), 404); });
    auto client = loopback_client();
    auto result = client.get(server.url(), 5s, 10);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpErrorKind::Status);
    EXPECT_EQ(result.error().status, 404);
}

TEST(HttpClient, BodiesAreCappedWhileReading) {
    struct Case {
        std::size_t size;
        bool announced;  // with a Content-Length header
        bool ok;
    };
    for (Case c : {Case{1000, true, true}, Case{1001, true, false}, Case{1000, false, true}, Case{1001, false, false},
                   Case{200000, false, false}}) {
        HttpServer server([c](const HttpServerRequest&) {
            HttpServerReply r = text(std::string(c.size, 'z'));
            r.omit_length = !c.announced;
            r.piece = 100;
            return r;
        });
        auto client = loopback_client();
        auto result = client.get(server.url(), 5s, 1000);
        EXPECT_EQ(result.ok(), c.ok) << c.size << " announced " << c.announced;
        if (result.ok()) EXPECT_EQ(result->body.size(), c.size);
        else EXPECT_EQ(result.error().kind, HttpErrorKind::TooLarge);
    }
}

TEST(HttpClient, TheOverallTimeOutCoversASlowBody) {
    HttpServer server([](const HttpServerRequest&) {
        HttpServerReply r = text(std::string(50, 'a'));
        r.piece = 1;
        r.piece_delay = 100ms;  // five seconds in all
        return r;
    });
    auto client = loopback_client();
    auto result = client.get(server.url(), 300ms, 1000);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpErrorKind::Timeout);
}

TEST(HttpClient, ARefusedConnectionIsAConnectError) {
    int port;
    {
        HttpServer closed([](const HttpServerRequest&) { return text(""); });
        port = closed.port();
    }
    auto client = loopback_client();
    auto result = client.get("http://127.0.0.1:" + std::to_string(port) + "/", 5s, 100);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpErrorKind::Connect);
}

TEST(HttpClient, HttpsOnlyRefusesPlainAddressesWithoutSendingAnything) {
    HttpServer server([](const HttpServerRequest&) { return text("hi"); });
    net::ClientOptions options;
    options.user_agent = "Purrlocke/1";
    net::CurlClient client(options);
    for (const std::string& address : std::vector<std::string>{server.url(), "ftp://127.0.0.1/x", "HTTP://127.0.0.1:1/"}) {
        auto result = client.get(address, 5s, 100);
        ASSERT_FALSE(result.ok()) << address;
        EXPECT_EQ(result.error().kind, HttpErrorKind::Insecure) << address;
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, AnUnreadableAddressFails) {
    auto client = loopback_client();
    auto result = client.get("not an address", 5s, 100);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpErrorKind::BadAddress);
}

TEST(HttpClient, RedirectsAreFollowedAndEveryTargetIsChecked) {
    HttpServer target([](const HttpServerRequest&) { return text("elsewhere"); });
    const std::string away = "http://localhost:" + std::to_string(target.port()) + "/";
    HttpServer server([&](const HttpServerRequest& r) {
        HttpServerReply reply;
        reply.status = 302;
        if (r.target == "/start") reply.headers = {{"Location", "/next"}};
        else if (r.target == "/next") reply.headers = {{"Location", "/final"}};
        else if (r.target == "/away") reply.headers = {{"Location", away}};
        else if (r.target.starts_with("/loop")) reply.headers = {{"Location", "/loop" + std::to_string(r.target.size())}};
        else reply = text("arrived");
        return reply;
    });
    auto client = loopback_client(/*https_only=*/true);

    auto followed = client.get(server.url("/start"), 5s, 100);
    ASSERT_TRUE(followed.ok()) << followed.error().text;
    EXPECT_EQ(followed->body, "arrived");
    EXPECT_EQ(followed->url, server.url("/final"));

    // localhost is not among the client's plain-http hosts: refused unvisited.
    auto refused = client.get(server.url("/away"), 5s, 100);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Insecure);
    EXPECT_EQ(target.request_count(), 0u);

    const std::size_t before = server.request_count();
    auto looping = client.get(server.url("/loop"), 5s, 100);
    ASSERT_FALSE(looping.ok());
    EXPECT_EQ(looping.error().kind, HttpErrorKind::TooManyRedirects);
    EXPECT_EQ(server.request_count() - before, 11u);  // the first request and ten redirects
}

TEST(HttpClient, ConcurrentRequestsShareOneClient) {
    HttpServer server([](const HttpServerRequest& r) { return text(r.target); });
    auto client = loopback_client();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                const std::string path = "/" + std::to_string(i) + "-" + std::to_string(k);
                auto r = client.get(server.url(path), 5s, 100);
                if (r.ok() && r->body == path) ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 40);
}

}  // namespace

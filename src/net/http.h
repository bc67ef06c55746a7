// The program's HTTP client. `HttpClient` is the small interface the
// network users hold; `CurlClient` is the real one over libcurl and the
// system's TLS. Every request has an overall time-out and a cap on the
// response body, enforced while reading; statuses of 400 or more are errors
// carrying the code. In https-only mode (the program's mode) an http address
// is refused before anything is sent, and so is a redirect to one.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace net {

enum class HttpErrorKind {
    Status,        // the final response's status was 400 or more (`status` holds it)
    TooLarge,      // the body was longer than the request's cap
    Insecure,      // an address, or a redirect target, that isn't https
    BadAddress,    // the address could not be parsed
    Timeout,       // the overall or the connect time-out ran out
    Connect,       // name lookup or connection failed
    Tls,           // the TLS handshake or certificate check failed
    TooManyRedirects,
    Other,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Other;
    int status = 0;    // Status only
    std::string text;  // a description for the log, in English
};

// "the status code 404" style description of the error for logs.
std::string describe(const HttpError& error);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;   // extra request headers
    std::string body;  // sent when not empty (or when the method is POST/PUT)
    std::chrono::milliseconds timeout{30000};  // the whole exchange, redirects included
    std::size_t max_body = 10 * 1024 * 1024;   // longer answers fail with TooLarge
    // When set, the final response's body is handed over piece by piece as
    // it arrives, with that response's headers read so far (names in lower
    // case), and is not kept in the response; returning false stops the
    // exchange, which then fails. The cap still applies.
    std::function<bool(std::string_view piece, const Headers& headers)> on_piece;
    // The proxy to use ("" for none); unset leaves it to libcurl, which
    // reads http_proxy, https_proxy and the like from the environment.
    // no_proxy in the environment is honoured either way.
    std::optional<std::string> proxy;
};

struct HttpResponse {
    int status = 0;
    std::string url;  // the final address, after redirects
    Headers headers;  // of the final response, names in lower case
    std::string body;

    // The first header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

using HttpResult = base::Result<HttpResponse, HttpError>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Blocks until the exchange ends. Safe to call from several threads.
    virtual HttpResult send(const HttpRequest& request) = 0;

    HttpResult get(std::string url, std::chrono::milliseconds timeout, std::size_t max_body) {
        HttpRequest r;
        r.url = std::move(url);
        r.timeout = timeout;
        r.max_body = max_body;
        return send(r);
    }
};

struct ClientOptions {
    std::string user_agent;
    bool https_only = true;
    // Hosts that may still be reached over plain http in https-only mode:
    // none in the program; tests name their loopback server here.
    std::vector<std::string> http_hosts;
    std::chrono::milliseconds connect_timeout{10000};
    int max_redirects = 10;
};

// The real client. Connections, name lookups and TLS sessions are shared
// between requests and threads and kept for reuse.
class CurlClient final : public HttpClient {
public:
    explicit CurlClient(ClientOptions options);
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    HttpResult send(const HttpRequest& request) override;
    const ClientOptions& options() const { return options_; }

private:
    struct Shared;
    ClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

// "Purrlocke/<version>": the user agent of every request the program makes.
std::string default_user_agent();

}  // namespace net

/*
 * Carries the updater's requests over the HTTP client, turning one send call into the two
 * callbacks the updater reads: on_start with status and length, then on_chunk for each piece of
 * the body. Either callback ends the transfer by returning false. network_transport() builds the
 * https-only instance.
 */
#include "update/transport.h"

#include <charconv>

#include "net/http.h"

namespace update {

namespace {

constexpr std::chrono::minutes kExchangeTimeout{30};

std::optional<std::string> content_length(const net::Headers& headers) {
    for (const auto& [name, value] : headers)
        if (name == "content-length") return value;
    return std::nullopt;
}

}  // namespace

NetTransport::NetTransport(std::shared_ptr<net::HttpClient> client) : client_(std::move(client)) {}

base::Status NetTransport::get(const std::string& url, const Headers& headers,
                               const std::function<bool(long, const std::optional<std::string>&)>& on_start,
                               const std::function<bool(std::string_view)>& on_chunk) {
    net::HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.timeout = kExchangeTimeout;
    request.max_body = kMaxPackageBytes;
    bool started = false;
    bool stopped = false;
    // Pieces come with headers but no status, so the first one is announced as 200.
    request.on_piece = [&](std::string_view piece, const net::Headers& got) {
        if (!started) {
            started = true;
            if (!on_start(200, content_length(got))) {
                stopped = true;
                return false;
            }
        }
        if (!on_chunk(piece)) {
            stopped = true;
            return false;
        }
        return true;
    };
    auto response = client_->send(request);
    // A stop asked for by a callback is no error here; the updater remembers its own reason.
    if (stopped) return {};
    if (!response.ok()) {
        const net::HttpError& e = response.error();
        // An error status goes to on_start, so the updater can name it, such as 404.
        if (e.kind == net::HttpErrorKind::Status) {
            on_start(e.status, std::nullopt);
            return {};
        }
        return base::fail(net::describe(e));
    }
    // An empty body brings no piece, so the start is reported here.
    if (!started) on_start(response->status, content_length(response->headers));
    return {};
}

std::shared_ptr<Transport> network_transport() {
    net::ClientOptions options;
    options.user_agent = net::default_user_agent();
    options.https_only = true;
    return std::make_shared<NetTransport>(std::make_shared<net::CurlClient>(std::move(options)));
}

}  // namespace update

/*
 * Sends HTTP requests through libcurl, one exchange for each redirect hop, and turns the outcome
 * into a response or a classified error. send checks each address with parse_url, takes an idle
 * handle and gives it two callbacks that share one Exchange: on_header collects the status and
 * headers, on_body enforces the cap and stores or passes on the bytes. A callback that stops a
 * transfer for its size or status leaves a flag, which send reads before libcurl's own error code.
 * Redirects run in send's loop under a single deadline, and each handle goes back to the pool
 * before its outcome is judged.
 */
#include "net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "config/app_config.h"
#include "net/url.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// Idle handles kept for reuse; each keeps its own connections, name
// lookups and TLS sessions alive between requests.
constexpr std::size_t kIdleHandles = 4;

// Goes through unsigned char because tolower is undefined for the negative values a plain char may
// hold.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// What the callbacks of one exchange share.
struct Exchange {
    // body.size() + received stays at or below this, so the subtraction in on_body can't wrap.
    std::size_t cap = 0;
    std::string body;
    Headers headers;
    int status = 0;           // of the response being read, from its status line
    bool too_large = false;
    bool failed_status = false;
    // Points into the request, which outlives the exchange; an empty function counts as unset, and
    // the bytes then go to body.
    const std::function<bool(std::string_view, const Headers&)>* on_piece = nullptr;
    std::size_t received = 0;  // body bytes handed to on_piece
};

// libcurl calls this for each header line, without a terminating zero; returning anything but the
// line's length aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response (a redirect's, an interim 100, or the final one).
        ex->headers.clear();
        ex->status = 0;
        // In "HTTP/1.1 404 Not Found" the first space is at index 8 and the digits after it give
        // 404; without digits the status stays 0.
        auto space = line.find(' ');
        if (space != std::string_view::npos) {
            int code = 0;
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                code = code * 10 + (line[i] - '0');
            ex->status = code;
        }
        return n;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over.
    if (colon == std::string_view::npos) return n;
    std::string name = lower(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (name == "content-length" && ex->status >= 200 && ex->status < 300) {
        // Refuse a body announced as too long before any of it arrives.
        std::uint64_t length = 0;
        bool digits = !value.empty();
        for (char c : value) {
            if (c < '0' || c > '9') { digits = false; break; }
            // Ten times UINT64_MAX / 20 plus nine still fits in 64 bits, so an overlong number
            // stays huge instead of wrapping to a small one.
            length = std::min<std::uint64_t>(length * 10 + static_cast<std::uint64_t>(c - '0'), UINT64_MAX / 20);
        }
        if (digits && length > ex->cap) {
            ex->too_large = true;
            return 0;
        }
    }
    ex->headers.emplace_back(std::move(name), std::move(value));
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (ex->status >= 400) {
        // An error answer: its body is not wanted.
        ex->failed_status = true;
        return 0;
    }
    if (ex->status >= 300) return n;  // a redirect's body
    // The piece is judged whole before any of it is kept: with a cap of 100 and 90 bytes so far, a
    // piece of 11 is refused and none of it is stored.
    if (n > ex->cap - ex->body.size() - ex->received) {
        ex->too_large = true;
        return 0;
    }
    if (ex->on_piece && *ex->on_piece) {
        // A refusal by the receiver sets no flag, so send reports it from libcurl's write error,
        // which kind_of maps to Other.
        if (!(*ex->on_piece)(std::string_view(data, n), ex->headers)) return 0;
        ex->received += n;
        return n;
    }
    ex->body.append(data, n);
    return n;
}

HttpErrorKind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return HttpErrorKind::Connect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED: return HttpErrorKind::Tls;
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::Insecure;
        case CURLE_TOO_MANY_REDIRECTS: return HttpErrorKind::TooManyRedirects;
        default: return HttpErrorKind::Other;
    }
}

HttpError error(HttpErrorKind kind, std::string text, int status = 0) { return HttpError{kind, status, std::move(text)}; }

}  // namespace

std::string describe(const HttpError& e) {
    if (e.kind == HttpErrorKind::Status) return fmt::format("HTTP status {}", e.status);
    return e.text;
}

std::string HttpResponse::header(std::string_view name) const {
    // on_header stores names in lower case, so only the wanted name needs lowering here.
    const std::string wanted = lower(name);
    for (const auto& [n, v] : headers)
        if (n == wanted) return v;
    return {};
}

std::string default_user_agent() { return config::package_info().name + "/" + config::package_info().version; }

// A handle is either in `idle` or held by one send call, never both, which lets several threads
// transfer at once while the mutex covers only the list.
struct CurlClient::Shared {
    std::mutex mutex;  // guards `idle`
    std::vector<CURL*> idle;

    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* h = idle.back();
                idle.pop_back();
                // Clears the last request's options but keeps the open connections, name lookups
                // and TLS sessions, which are the reason for the pool.
                curl_easy_reset(h);
                return h;
            }
        }
        return curl_easy_init();
    }
    void give_back(CURL* h) {
        {
            std::lock_guard lock(mutex);
            if (idle.size() < kIdleHandles) {
                idle.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }
};

CurlClient::CurlClient(ClientOptions options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Frees the idle handles only, so no send may still be running: it would give its handle back to a
// destroyed list.
CurlClient::~CurlClient() {
    for (CURL* h : shared_->idle) curl_easy_cleanup(h);
}

HttpResult CurlClient::send(const HttpRequest& request) {
    // Fixed once for all hops: with a time-out of 30000 ms and a first hop of 12000 ms, the second
    // hop gets 18000 ms.
    const auto deadline = Clock::now() + request.timeout;
    std::string address = request.url;
    std::string method = request.method;
    bool send_body = !request.body.empty() || method == "POST" || method == "PUT";

    for (int hop = 0;; ++hop) {
        auto parsed = parse_url(address);
        if (!parsed.ok()) return base::unexpected(error(HttpErrorKind::BadAddress, "invalid address: " + parsed.error().message));
        const std::string& scheme = parsed->scheme;
        // The match is exact, against the host as parse_url writes it: lower case, no port, IPv6
        // in brackets.
        const bool http_allowed = !options_.https_only || std::find(options_.http_hosts.begin(), options_.http_hosts.end(),
                                                                    parsed->host.value_or("")) != options_.http_hosts.end();
        if (scheme != "https" && (scheme != "http" || !http_allowed))
            return base::unexpected(error(HttpErrorKind::Insecure,
                                          fmt::format("refused to fetch a {} address: only https is allowed", scheme)));
        // libcurl gets the normalised form that was just checked, so both work from the same host
        // and scheme.
        address = parsed->href();

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A rest below one millisecond truncates to 0 and ends here too; passed on, 0 would turn
        // libcurl's time-out off.
        if (left.count() <= 0) return base::unexpected(error(HttpErrorKind::Timeout, "the request timed out"));

        // From here to give_back there must be no early return, or the handle and the header list
        // would leak.
        CURL* h = shared_->take();
        if (!h) return base::unexpected(error(HttpErrorKind::Other, "could not start a request"));
        Exchange ex;
        ex.cap = request.max_body;
        ex.on_piece = &request.on_piece;
        char message[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());

        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, http_allowed ? "http,https" : "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, to check every target
        // Keeps libcurl from using signals for time-outs, which would not work with several
        // threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(left, options_.connect_timeout).count()));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        if (request.proxy) curl_easy_setopt(h, CURLOPT_PROXY, request.proxy->c_str());
        if (method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            // POSTFIELDS alone makes the request a POST, so other methods, such as PUT, replace
            // the word in the request line.
            if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (send_body) {
                // The explicit size lets the body hold zero bytes. libcurl keeps only the pointer
                // to the body, so the request must stay unchanged until the transfer ends.
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            }
        }

        const CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        std::string location;
        // libcurl has already resolved a relative Location against the current address. The text
        // belongs to the handle, so it is copied before the handle goes back.
        if (char* target = nullptr; curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
            location = target;
        // The header list and the message buffer die with this hop while the handle lives on in
        // the pool, so it must not keep pointers to them.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        shared_->give_back(h);
        curl_slist_free_all(headers);

        // The flags come before the code, because a callback's abort shows up in the code only as
        // a general write error.
        if (ex.too_large)
            return base::unexpected(error(HttpErrorKind::TooLarge,
                                          fmt::format("the response body is longer than {} bytes", request.max_body)));
        if (ex.failed_status || (code == CURLE_OK && status >= 400))
            return base::unexpected(error(HttpErrorKind::Status, fmt::format("HTTP status {}", status), static_cast<int>(status)));
        if (code != CURLE_OK) {
            std::string text = message[0] ? std::string(message) : std::string(curl_easy_strerror(code));
            return base::unexpected(error(kind_of(code), std::move(text)));
        }
        // A 3xx answer without a target, such as 304, falls through and is returned as a normal
        // response with an empty body.
        if (status >= 300 && status < 400 && !location.empty()) {
            // With a limit of 10, hops 0 to 9 may redirect onward, so at most 11 requests go out.
            if (hop >= options_.max_redirects)
                return base::unexpected(error(HttpErrorKind::TooManyRedirects,
                                              fmt::format("more than {} redirects", options_.max_redirects)));
            // A 303 turns every method but HEAD into GET, a 301 or 302 only POST; 307 and 308
            // repeat the method and body unchanged.
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                if (method != "HEAD") method = "GET";
                send_body = false;
            }
            address = std::move(location);
            continue;
        }
        HttpResponse response;
        response.status = static_cast<int>(status);
        response.url = std::move(address);
        response.headers = std::move(ex.headers);
        response.body = std::move(ex.body);
        return response;
    }
}

}  // namespace net

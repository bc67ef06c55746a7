#include "crash/net_upload.h"

#include "net/http.h"

namespace crash {

namespace {
constexpr std::chrono::seconds kUploadTimeout{30};
constexpr std::size_t kMaxAnswer = 64 * 1024;
}  // namespace

Upload http_upload(std::shared_ptr<net::HttpClient> client) {
    return [client = std::move(client)](const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         const std::string& body) -> base::Status {
        net::HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = headers;
        request.body = body;
        request.timeout = kUploadTimeout;
        request.max_body = kMaxAnswer;
        auto sent = client->send(request);
        if (!sent.ok()) return base::fail(net::describe(sent.error()));
        return {};
    };
}

Upload default_upload() {
    // The client is made on the first upload: only the reporter process sends.
    return [](const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
              const std::string& body) {
        static const Upload send = [] {
            net::ClientOptions options;
            options.user_agent = net::default_user_agent();
            options.https_only = true;
            return http_upload(std::make_shared<net::CurlClient>(std::move(options)));
        }();
        return send(url, headers, body);
    };
}

}  // namespace crash

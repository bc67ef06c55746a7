#include "crash/net_upload.h"

#include "net/http.h"

namespace crash {

namespace {
constexpr std::chrono::seconds kUploadTimeout{30};
constexpr std::size_t kMaxAnswer = 64 * 1024;
}  // namespace

Upload http_upload(std::shared_ptr<net::HttpClient> client) {
    return [client = std::move(client)](const UploadRequest& upload) -> base::Status {
        net::HttpRequest request;
        request.method = "POST";
        request.url = upload.url;
        request.headers = upload.headers;
        request.body = upload.body;
        request.timeout = kUploadTimeout;
        request.max_body = kMaxAnswer;
        request.proxy = upload.proxy;
        auto sent = client->send(request);
        if (!sent.ok()) return base::fail(net::describe(sent.error()));
        return {};
    };
}

Upload default_upload() {
    // The client is made on the first upload: only the reporter process sends.
    return [](const UploadRequest& request) {
        static const Upload send = [] {
            net::ClientOptions options;
            options.user_agent = net::default_user_agent();
            options.https_only = true;
            // The endpoint rule: plain http only to this machine.
            options.http_hosts = {"127.0.0.1", "localhost", "[::1]"};
            return http_upload(std::make_shared<net::CurlClient>(std::move(options)));
        }();
        return send(request);
    };
}

}  // namespace crash

// The updater's transport over the program's HTTP client: https only, the
// system's proxy settings honoured, the body handed over as it arrives.
#pragma once

#include <memory>

#include "update/updater.h"

namespace net {
class HttpClient;
}

namespace update {

class NetTransport final : public Transport {
public:
    explicit NetTransport(std::shared_ptr<net::HttpClient> client);
    base::Status get(const std::string& url, const Headers& headers,
                     const std::function<bool(long status, const std::optional<std::string>& length)>& on_start,
                     const std::function<bool(std::string_view chunk)>& on_chunk) override;

private:
    std::shared_ptr<net::HttpClient> client_;
};

}  // namespace update

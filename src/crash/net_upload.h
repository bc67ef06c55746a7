// Crash envelopes sent with the program's HTTP client.
#pragma once

#include <memory>

#include "crash/client.h"

namespace net {
class HttpClient;
}

namespace crash {

// Posts each envelope with `client`, through the request's proxy.
Upload http_upload(std::shared_ptr<net::HttpClient> client);
// The endpoint rule: https, or plain http to this machine only.
Upload default_upload();

}  // namespace crash

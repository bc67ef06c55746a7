// Crash envelopes sent with the program's HTTP client.
#pragma once

#include <memory>

#include "crash/client.h"

namespace net {
class HttpClient;
}

namespace crash {

// Posts each envelope with `client`.
Upload http_upload(std::shared_ptr<net::HttpClient> client);
// Over https only, through the system's proxy settings.
Upload default_upload();

}  // namespace crash

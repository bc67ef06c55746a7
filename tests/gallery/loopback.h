// A gallery served by the tests' loopback server, and a client allowed to
// reach it over plain http.
#pragma once

#include "gallery/gallery.h"
#include "net/http.h"
#include "support/http_server.h"

namespace gallery_testing {

inline net::ClientOptions loopback_options() {
    net::ClientOptions options;
    options.user_agent = net::default_user_agent();
    options.http_hosts = {"127.0.0.1"};
    return options;
}

inline gallery::Service loopback_service(const testing_support::HttpServer& server) {
    return {"http://127.0.0.1:" + std::to_string(server.port()), "Pet Meadow"};
}

}  // namespace gallery_testing

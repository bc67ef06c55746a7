// The manager's commands that reach the network: a page of the online
// gallery, installing a gallery pet, and importing from a web address.
// Each runs as one job on the blocking pool; downloads are staged in the
// local data folder ("gallery" and "downloads") and imported through the
// same checks as a file the user picked.
#pragma once

#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "gallery/gallery.h"
#include "net/http.h"
#include "net/url.h"

namespace commands::gallery_cmd {

// The `query` argument's decoder: std::any holding a gallery::GalleryQuery.
base::Result<std::any> decode_gallery_query(const json::Value& value);

// `gallery_browse` {query}: the GalleryPage, or the sentence.
Answer gallery_browse(CommandContext& context);
// `gallery_install` {id}: download, then import with "ask"; the report.
Answer gallery_install(CommandContext& context);
// `import_url` {url}: a gallery pet link or a direct https link, then
// import with "ask"; the report.
Answer import_url(CommandContext& context);

// The gallery and agent the commands use: the program's own, unless a test
// has pointed them at a loopback server.
struct Network {
    gallery::Service service;
    net::HttpClient* client = nullptr;
};
Network network();
void set_network_for_tests(std::optional<Network> network);

// "url-" and the first 16 hex digits of the SHA-256 of the address text.
std::string address_folder_name(std::string_view url_text);

// The pet id of a gallery pet link (".../pets/<id>" on the gallery's host
// or its "www." form), or none.
std::optional<std::string> gallery_link_id(const gallery::Service& service, const net::Url& url);

// The download part of `import_url` once the address is known to be
// allowed: a gallery link through the gallery download, anything else
// fetched directly and saved under its own name in `own_folder`.
base::Result<std::filesystem::path> download_address(net::HttpClient& client, const gallery::Service& service,
                                                     const net::Url& url, const std::filesystem::path& own_folder);

}  // namespace commands::gallery_cmd

/*
 * Browses the online gallery and brings downloaded pets into the library. Each command takes its
 * service and client from network(), so a test override reaches them all. The two importing
 * commands share a path: download into a folder under local data, hand the file to
 * import_download, and answer with the import report. TRY leaves a command at the first failure,
 * so nothing is imported unless a file was saved.
 */
#include "commands/gallery/gallery_commands.h"

#include <mutex>

#include "commands/manager/import_flows.h"
#include "library/text.h"
#include "state/app_state.h"
#include "state/imports.h"

namespace commands::gallery_cmd {

namespace fs = std::filesystem;

namespace {

std::mutex network_mutex;  // guards network_override
// While this is empty, network() answers with the default service and agent.
std::optional<Network> network_override;

base::Result<fs::path> local_data_folder(shell::Shell& shell) {
    const fs::path& folder = shell.folders().local_data;
    if (folder.empty()) return base::fail("The local data folder is unknown.");
    return folder;
}

// Imports one downloaded file with "ask"; the file goes once the import no
// longer needs it (a conflict answers later from this very path).
json::Value import_download(shell::Shell& shell, const fs::path& file) {
    state::AppState& state = state::get_app_state(shell);
    auto report = manager::import_into_library(shell, state, {file}, library::ImportPolicy::Ask);
    // With a conflict pending the file has to stay, since the later answer reads it again.
    // Otherwise it is removed, and a failed removal is ignored so that the report still reaches
    // the page.
    if (report.conflicts.empty()) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    return state::import_report_to_value(report);
}

}  // namespace

// Returns a copy, so a running command keeps its settings if the override changes meanwhile. The
// client pointer isn't owned by it; a test's client must outlive the commands using it.
Network network() {
    {
        std::lock_guard lock(network_mutex);
        if (network_override) return *network_override;
    }
    return {gallery::default_service(), &gallery::gallery_agent()};
}

void set_network_for_tests(std::optional<Network> n) {
    std::lock_guard lock(network_mutex);
    network_override = std::move(n);
}

base::Result<std::any> decode_gallery_query(const json::Value& value) {
    auto query = gallery::read_gallery_query(value);
    if (!query.ok()) return base::unexpected(std::move(query).error());
    // The std::any must hold exactly a gallery::GalleryQuery, the type gallery_browse asks for.
    return std::any(std::move(query).value());
}

Answer gallery_browse(CommandContext& context) {
    const auto& query = context.args.record<gallery::GalleryQuery>("query");
    Network net = network();
    auto page = gallery::fetch_gallery_page(*net.client, net.service, query);
    if (!page.ok()) return base::unexpected(std::move(page).error());
    return gallery::to_json(*page);
}

Answer gallery_install(CommandContext& context) {
    const std::string& id = context.args.string("id");
    const fs::path staging = TRY(local_data_folder(context.shell)) / "gallery";
    Network net = network();
    const fs::path saved = TRY(gallery::download_gallery_pet(*net.client, net.service, id, staging));
    return import_download(context.shell, saved);
}

std::string address_folder_name(std::string_view url_text) {
    // The raw text is hashed, so the same text maps to the same 20-character name, while another
    // spelling of one address gets a different folder.
    return "url-" + library::sha256_hex(url_text).substr(0, 16);
}

std::optional<std::string> gallery_link_id(const gallery::Service& service, const net::Url& url) {
    auto base = net::parse_url(service.base);
    if (!base.ok() || !base->host || !url.host || url.opaque_path) return std::nullopt;
    if (*url.host != *base->host && *url.host != "www." + *base->host) return std::nullopt;
    // Empty segments are dropped, so a trailing slash does no harm: /pets/abc/ gives "pets" and
    // "abc", hence the id "abc". /pets/abc/more has three segments and gives none. The views point
    // into `url`, so the result is copied into a string.
    std::vector<std::string_view> segments;
    for (const std::string& s : url.path)
        if (!s.empty()) segments.push_back(s);
    if (segments.size() != 2 || segments[0] != "pets" || !gallery::is_acceptable_pet_id(segments[1])) return std::nullopt;
    return std::string(segments[1]);
}

base::Result<fs::path> download_address(net::HttpClient& client, const gallery::Service& service, const net::Url& url,
                                        const fs::path& own_folder) {
    // A gallery page link leads to a page, not a pet file, so its id goes through the gallery
    // download.
    if (auto id = gallery_link_id(service, url)) return gallery::download_gallery_pet(client, service, *id, own_folder);
    auto response = client.get(url.href(), gallery::kDownloadTimeout, gallery::kDownloadCap);
    if (!response.ok()) return base::fail(gallery::url_error_message(response.error()));
    return gallery::save_download(own_folder, gallery::file_name_from_url(url), response->body);
}

Answer import_url(CommandContext& context) {
    const std::string& text = context.args.string("url");
    const std::string folder_name = address_folder_name(text);
    const fs::path downloads = TRY(local_data_folder(context.shell)) / "downloads";
    // Old leftovers go first; nothing is created until a whole body arrived.
    gallery::prune_staging(downloads);
    auto url = net::parse_url(text);
    if (!url.ok()) return base::fail("That doesn't look like a web address.");
    // The scheme is checked before any request is made.
    if (url->scheme != "https") return base::fail("Purrlocke only downloads from https:// addresses.");
    Network net = network();
    const fs::path saved = TRY(download_address(*net.client, net.service, *url, downloads / folder_name));
    return import_download(context.shell, saved);
}

}  // namespace commands::gallery_cmd

// The image scheme: pet sprite sheets and thumbnails for the pages.
//
// Pages ask for purrlocke://localhost/sheet/<key> or /thumb/<key> (the
// addresses the library puts into every pet view, with a version stamp in
// the query, which is ignored). The key is looked up in the
// pet library exactly as asked first, then percent-decoded; the file to
// serve always comes from the library's own record, never from the request,
// so no request can name a file outside the library. Files are read by a
// small fixed pool of workers, never on the thread that delivers requests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/thread_pool.h"
#include "shell/shell.h"
#include "state/app_state.h"

namespace scheme {

inline constexpr std::string_view kSchemeName = "purrlocke";

enum class Asset { Sheet, Thumb };

struct AssetRequest {
    Asset asset;
    std::string key;  // as it stands in the path, still percent-encoded
    bool operator==(const AssetRequest&) const = default;
};

// "sheet/<key>" or "thumb/<key>" after every leading "/" is removed; the
// query and fragment are ignored; anything else is no asset.
std::optional<AssetRequest> parse_asset_path(std::string_view path);

struct AssetFile {
    std::filesystem::path path;
    std::string content_type;
};

// Looks the pet up under the library lock, exact key first, then the
// percent-decoded key, and copies out the file to serve.
std::optional<AssetFile> find_asset(state::AppState& state, const AssetRequest& request);

// Reads the whole file and answers 200 with its content type, or 404 (also
// for a missing or unreadable file, or one that is no regular file).
shell::SchemeResponse respond_with_file(const std::optional<AssetFile>& file);

class PetAssetServer {
public:
    // Serves from `state`.
    PetAssetServer(state::AppState& state, std::size_t workers = 4);
    // Serves from the application state registered with `shell` (requests
    // that come before set-up has registered it find nothing).
    PetAssetServer(shell::Shell& shell, std::size_t workers = 4);

    // The scheme's handler: parses and looks up at once, then hands the read
    // and the answer to a worker.
    void serve(shell::SchemeRequest request, shell::SchemeResponderPtr responder);

    base::ThreadPool& workers() { return pool_; }

private:
    state::AppState* state();

    state::AppState* state_ = nullptr;
    shell::Shell* shell_ = nullptr;
    base::ThreadPool pool_;
};

// Registers the scheme with `server` as its handler (before any window exists).
void register_pet_scheme(shell::Shell& shell, std::shared_ptr<PetAssetServer> server);

}  // namespace scheme

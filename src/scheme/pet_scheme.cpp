/*
 * Answers image requests for pets: the path is split into an asset kind and a key, the pet library
 * turns those into a file and a content type, and a pool worker reads the file and replies.
 * Parsing and lookup run on the calling thread, so only a copied-out AssetFile crosses to the
 * worker and the library lock is not held during the read. A bad path, an unknown pet, an
 * unreadable file and a refused job all end in the same 404.
 */
#include "scheme/pet_scheme.h"

#include <cerrno>
#include <unistd.h>

#include "base/url.h"
#include "library/pet_library.h"
#include "library/source_file.h"

namespace scheme {

namespace {

constexpr std::string_view kCacheForever = "public, max-age=31536000, immutable";

shell::SchemeResponse not_found() {
    shell::SchemeResponse response;
    response.status = 404;
    response.headers = {{"access-control-allow-origin", "*"}};
    return response;
}

// The result owns copies, because `pet` points into the library and may only be used while the
// caller holds the lock.
std::optional<AssetFile> lookup(const library::PetLibrary& lib, Asset asset, std::string_view key) {
    const library::LibraryPet* pet = library::find_pet(lib, key);
    if (pet == nullptr) return std::nullopt;
    if (asset == Asset::Thumb) return AssetFile{pet->thumb, "image/png"};
    return AssetFile{pet->sheet, std::string(library::content_type(pet->format))};
}

base::Result<std::string> read_whole_file(const std::filesystem::path& path) {
    int fd = TRY(library::open_regular_file(path));
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered anything, so trying again loses no
        // bytes.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return base::fail("read error");
        }
        // Reads may come back short, so only zero marks the end of the file.
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::optional<AssetRequest> parse_asset_path(std::string_view path) {
    // With neither mark present, find_first_of gives npos and substr keeps the whole path.
    // "//sheet/a%20b?v=3" ends up as Sheet with the key "a%20b".
    path = path.substr(0, path.find_first_of("?#"));
    std::size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos) return std::nullopt;
    path.remove_prefix(start);
    std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view word = path.substr(0, slash);
    // Only the first slash splits, so "sheet/a/b" has the key "a/b".
    std::string_view key = path.substr(slash + 1);
    if (word == "sheet") return AssetRequest{Asset::Sheet, std::string(key)};
    if (word == "thumb") return AssetRequest{Asset::Thumb, std::string(key)};
    return std::nullopt;
}

std::optional<AssetFile> find_asset(state::AppState& state, const AssetRequest& request) {
    auto lib = state.library.lock();
    if (auto exact = lookup(*lib, request.asset, request.key)) return exact;
    std::string decoded = base::percent_decode(request.key);
    // Nothing was encoded, so a second lookup would only repeat the first.
    if (decoded == request.key) return std::nullopt;
    return lookup(*lib, request.asset, decoded);
}

shell::SchemeResponse respond_with_file(const std::optional<AssetFile>& file) {
    if (!file) return not_found();
    auto bytes = read_whole_file(file->path);
    if (!bytes.ok()) return not_found();
    shell::SchemeResponse response;
    response.status = 200;
    response.content_type = file->content_type;
    response.headers = {{"content-type", file->content_type},
                        {"access-control-allow-origin", "*"},
                        {"cache-control", std::string(kCacheForever)}};
    response.body = std::move(bytes).value();
    return response;
}

PetAssetServer::PetAssetServer(state::AppState& state, std::size_t workers)
    : state_(&state), pool_("pet-images", workers) {}

PetAssetServer::PetAssetServer(shell::Shell& shell, std::size_t workers) : shell_(&shell), pool_("pet-images", workers) {}

// Asked anew on each request, so state registered with the shell after construction is found.
state::AppState* PetAssetServer::state() {
    return state_ != nullptr ? state_ : shell_->try_state<state::AppState>();
}

void PetAssetServer::serve(shell::SchemeRequest request, shell::SchemeResponderPtr responder) {
    std::optional<AssetFile> file;
    state::AppState* app = state();
    auto asked = parse_asset_path(request.path);
    if (app != nullptr && asked) file = find_asset(*app, *asked);
    // The responder is copied into the job, not moved, since the next line still needs it if the
    // pool refuses.
    bool queued = pool_.submit([file = std::move(file), responder]() { responder->respond(respond_with_file(file)); });
    if (!queued) responder->respond(not_found());
}

void register_pet_scheme(shell::Shell& shell, std::shared_ptr<PetAssetServer> server) {
    shell.register_scheme(std::string(kSchemeName), [server = std::move(server)](shell::SchemeRequest request,
                                                                                  shell::SchemeResponderPtr responder) {
        server->serve(std::move(request), std::move(responder));
    });
}

}  // namespace scheme

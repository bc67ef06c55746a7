// The online pet gallery: one page of its pet list for the Gallery tab,
// one pet package downloaded into a staging folder, the staging folders
// kept small, and every network failure turned into one sentence. Every
// function here blocks on the network; none touches the application state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "net/http.h"
#include "net/url.h"

namespace gallery {

// The gallery service: its https origin (no path, no trailing slash) and the
// name users know it by, which every sentence about it uses.
struct Service {
    std::string base;
    std::string name;
};

// The program's gallery, from the build's settings.
const Service& default_service();

// The one HTTP agent of the gallery and of address imports: https only,
// the program's user agent, 10 s to connect, at most 10 redirects.
net::HttpClient& gallery_agent();

inline constexpr std::chrono::seconds kListTimeout{20};
inline constexpr std::chrono::seconds kDownloadTimeout{120};
inline constexpr std::size_t kListBodyCap = 10 * 1024 * 1024;
inline constexpr std::size_t kDownloadCap = 48 * 1024 * 1024;
inline constexpr std::size_t kPageSize = 36;
inline constexpr std::size_t kSearchLimit = 100;  // characters sent of the search text
inline constexpr std::size_t kMaxPetIdBytes = 100;
inline constexpr std::chrono::seconds kStagingAge{3600};

enum class GallerySort { New, Popular, Views };
enum class GalleryKind { All, Animal, Creature, Person, Object };

struct GalleryQuery {
    std::string search;
    GallerySort sort = GallerySort::New;
    GalleryKind kind = GalleryKind::All;
    std::uint32_t page = 1;
};

// Reads {search, sort, kind, page}; every key is required, others ignored.
base::Result<GalleryQuery> read_gallery_query(const json::Value& value);

struct GalleryPet {
    std::string id;
    std::string display_name;
    std::string description;
    std::string creator;
    std::vector<std::string> tags;
    std::string poster_url;
    std::string preview_url;
    std::uint32_t likes = 0;
    std::uint32_t downloads = 0;
};

struct GalleryPage {
    std::vector<GalleryPet> pets;
    std::uint32_t page = 0;
    std::uint32_t total_pages = 0;
    std::uint32_t total = 0;
};

json::Value to_json(const GalleryPet& pet);
json::Value to_json(const GalleryPage& page);

// a-z, 0-9, "_" and "-" only (an empty text passes).
bool is_valid_pet_id(std::string_view id);
// 1 to 100 bytes and valid: the test of the list filter and the download.
bool is_acceptable_pet_id(std::string_view id);

// An image address on the gallery: a root path is anchored on the base; a
// full address must start with the base and "/"; anything else is refused.
std::optional<std::string> absolute_gallery_url(const Service& service, std::string_view address);

// The list request's address for a query.
std::string list_address(const Service& service, const GalleryQuery& query);

// Reads the list answer and keeps the pets the tab may show, in order. The
// error is the sentence for the user.
base::Result<GalleryPage> read_gallery_page(const Service& service, std::string_view body);

// One page of the list, or the sentence for the user.
base::Result<GalleryPage> fetch_gallery_page(net::HttpClient& client, const Service& service, const GalleryQuery& query);

// Downloads the package of the pet `id` into `staging` as
// "<id>.codex-pet.zip" and gives its path. Errors are sentences, or the
// system's text when the folder or file can't be written.
base::Result<std::filesystem::path> download_gallery_pet(net::HttpClient& client, const Service& service,
                                                         std::string_view id, const std::filesystem::path& staging);

// Deletes the entries of `folder` last written more than an hour before
// `now`. Never fails; a missing folder is nothing to do.
void prune_staging(const std::filesystem::path& folder,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The user's sentence for a failed gallery request (logged first).
std::string gallery_error_message(const Service& service, const net::HttpError& error);
// The user's sentence for a failed download from an address (logged first).
std::string url_error_message(const net::HttpError& error);

// The name of a file downloaded from `url`: its last path segment made safe,
// or "download".
std::string file_name_from_url(const net::Url& url);

// Writes `bytes` to `folder`/`name` (making the folder), replacing a file of
// that name; the error is the system's text.
base::Result<std::filesystem::path> save_download(const std::filesystem::path& folder, std::string_view name,
                                                  std::string_view bytes);

}  // namespace gallery

/*
 * Browses an online pet gallery and downloads pets from it. A query from the page is checked,
 * turned into a list address and fetched; the JSON answer is read strictly into raw records, and
 * those fit to show become GalleryPet values with absolute addresses. A download checks the id,
 * clears old leftovers from the staging folder, fetches the archive and stores it there. Failures
 * reach the caller as sentences for the user, while the technical detail of network errors goes to
 * the log. The service's base address and name are passed in, so most functions work with any
 * Service.
 */
#include "gallery/gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/files.h"
#include "base/log.h"
#include "base/utf8.h"
#include "config/app_config.h"
#include "library/errors.h"
#include "library/json_cursor.h"
#include "library/text.h"

namespace gallery {

namespace fs = std::filesystem;
using library::jsonc::Cursor;
using library::jsonc::Kind;
using library::jsonc::R;
using library::jsonc::RStatus;

namespace {

constexpr const char* kLog = "purrlocke_lib::gallery";

// Percent-encodes a query value the way HTML forms do (space as "+").
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative, and the
        // shift below would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first, then the low half: the two bytes of "é", C3 and A9, become
            // "%C3%A9".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The first `limit` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t limit) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < limit) {
        // A length of 0 still steps one byte, so the loop is sure to end. With limit 2, "aéb"
        // moves i to 1 and then 3, giving "aé": two characters in three bytes.
        std::size_t n = base::utf8_sequence_length(text, i);
        i += n ? n : 1;
        ++count;
    }
    return text.substr(0, i);
}

// --- reading the list answer ----------------------------------------------------

struct ApiPet {
    // The one field a pet must have; read_api_pet refuses a record without it, while the others
    // keep their defaults when their keys are absent.
    std::string id;
    // Optional, so that an absent value differs from an empty one: shown_pet falls back to the
    // owner's handle only when the owner's name is absent.
    std::optional<std::string> display_name, description, poster_url, preview_url, owner_name, owner_handle;
    std::vector<std::string> tags;
    std::uint32_t like_count = 0, download_count = 0;
    bool owner_shadowbanned = false;
};

// The answer as sent, before any pet is filtered out. read_api_page demands all four keys, so a
// zero in a finished page was really in the answer.
struct ApiPage {
    std::vector<ApiPet> pets;
    std::uint32_t page = 0, total = 0, total_pages = 0;
};

// The largest 32-bit unsigned value, handed to read_unsigned as the upper limit for the counts
// that are then cast to uint32_t.
constexpr std::uint64_t kU32 = 0xFFFFFFFFu;

// Looks at the next value before opening it, so the error can say what was found instead of an
// object.
RStatus expect_object(Cursor& c, std::string_view what) {
    Kind kind = TRY(c.peek());
    if (kind != Kind::Object)
        return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected " + std::string(what)));
    return c.begin_object();
}

// Marks a key as seen; a second sighting is a duplicate.
RStatus see(Cursor& c, unsigned& seen, unsigned bit, std::string_view key) {
    // Each key of an object needs its own bit. With seen at 5 (bits 1 and 4), bit 2 passes and
    // makes it 7, while bit 4 is refused. The error points at the key itself, not at the place the
    // cursor has reached.
    if (seen & bit) return base::unexpected(c.error_at("duplicate field `" + std::string(key) + "`", c.key_offset()));
    seen |= bit;
    return {};
}

// Strict about content: one element that fails to read as a string fails the list, and with it the
// pet and the whole page.
R<std::vector<std::string>> read_tags(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind != Kind::Array)
        return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected a sequence"));
    TRY_STATUS(c.begin_array());
    std::vector<std::string> tags;
    while (TRY(c.next_element())) tags.push_back(TRY(library::jsonc::read_string_value(c)));
    return tags;
}

// Takes the keys in whatever order they come. An error here is passed on by read_api_page, so one
// malformed pet fails the page; a well-formed but unwanted pet is left for shown_pet to drop.
R<ApiPet> read_api_pet(Cursor& c) {
    TRY_STATUS(expect_object(c, "struct ApiPet"));
    ApiPet pet;
    unsigned seen = 0;
    // Records that the key was present, whatever its text: an empty id passes here and is dropped
    // later by is_acceptable_pet_id.
    bool has_id = false;
    while (auto key = TRY(c.next_key())) {
        const std::string& k = *key;
        if (k == "id") {
            TRY_STATUS(see(c, seen, 1u << 0, k));
            pet.id = TRY(library::jsonc::read_string_value(c));
            has_id = true;
        } else if (k == "displayName") {
            TRY_STATUS(see(c, seen, 1u << 1, k));
            pet.display_name = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "description") {
            TRY_STATUS(see(c, seen, 1u << 2, k));
            pet.description = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "tags") {
            TRY_STATUS(see(c, seen, 1u << 3, k));
            pet.tags = TRY(read_tags(c));
        } else if (k == "posterUrl") {
            TRY_STATUS(see(c, seen, 1u << 4, k));
            pet.poster_url = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "previewUrl") {
            TRY_STATUS(see(c, seen, 1u << 5, k));
            pet.preview_url = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "ownerName") {
            TRY_STATUS(see(c, seen, 1u << 6, k));
            pet.owner_name = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "ownerHandle") {
            TRY_STATUS(see(c, seen, 1u << 7, k));
            pet.owner_handle = TRY(library::jsonc::read_optional_string(c));
        } else if (k == "likeCount") {
            TRY_STATUS(see(c, seen, 1u << 8, k));
            pet.like_count = static_cast<std::uint32_t>(TRY(library::jsonc::read_unsigned(c, kU32, "u32")));
        } else if (k == "downloadCount") {
            TRY_STATUS(see(c, seen, 1u << 9, k));
            pet.download_count = static_cast<std::uint32_t>(TRY(library::jsonc::read_unsigned(c, kU32, "u32")));
        } else if (k == "ownerShadowbanned") {
            TRY_STATUS(see(c, seen, 1u << 10, k));
            pet.owner_shadowbanned = TRY(library::jsonc::read_boolean(c));
        } else {
            // An unknown key is no error, so the service can add fields, but its value must still
            // be consumed before the next key can be read.
            TRY_STATUS(c.skip_value());
        }
    }
    if (!has_id) return base::unexpected(c.error("missing field `id`"));
    return pet;
}

// Reads the whole body as one object. The pets are collected as they come, and the check for
// missing keys waits until the object ends because their order is free.
R<ApiPage> read_api_page(Cursor& c) {
    TRY_STATUS(expect_object(c, "struct ApiPage"));
    ApiPage page;
    unsigned seen = 0;
    while (auto key = TRY(c.next_key())) {
        const std::string& k = *key;
        if (k == "pets") {
            TRY_STATUS(see(c, seen, 1, k));
            Kind kind = TRY(c.peek());
            if (kind != Kind::Array)
                return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected a sequence"));
            TRY_STATUS(c.begin_array());
            while (TRY(c.next_element())) page.pets.push_back(TRY(read_api_pet(c)));
        } else if (k == "page") {
            TRY_STATUS(see(c, seen, 2, k));
            page.page = static_cast<std::uint32_t>(TRY(library::jsonc::read_unsigned(c, kU32, "u32")));
        } else if (k == "total") {
            TRY_STATUS(see(c, seen, 4, k));
            page.total = static_cast<std::uint32_t>(TRY(library::jsonc::read_unsigned(c, kU32, "u32")));
        } else if (k == "totalPages") {
            TRY_STATUS(see(c, seen, 8, k));
            page.total_pages = static_cast<std::uint32_t>(TRY(library::jsonc::read_unsigned(c, kU32, "u32")));
        } else {
            TRY_STATUS(c.skip_value());
        }
    }
    // Reports the first missing key in this order. With seen at 11 (1 + 2 + 8) the bit for 4 is
    // clear, so the error names `total`. The bits must match those given to see above.
    for (auto [bit, name] : {std::pair{1u, "pets"}, {2u, "page"}, {4u, "total"}, {8u, "totalPages"}})
        if (!(seen & bit)) return base::unexpected(c.error(std::string("missing field `") + name + "`"));
    TRY_STATUS(c.finish());
    return page;
}

// Decides whether a pet may be shown and converts it. An empty result means "leave it out" and is
// not an error. Strings are moved out of `api`, so a record can be converted only once.
std::optional<GalleryPet> shown_pet(const Service& service, ApiPet& api) {
    if (!is_acceptable_pet_id(api.id) || api.owner_shadowbanned) return std::nullopt;
    // An exact comparison: a tag in other letter case does not match.
    for (const std::string& tag : api.tags)
        if (tag == "nsfw") return std::nullopt;
    if (!api.poster_url || !api.preview_url) return std::nullopt;
    // Both pictures must lie on the gallery itself; a pet with either one elsewhere is left out
    // rather than shown with a gap.
    auto poster = absolute_gallery_url(service, *api.poster_url);
    auto preview = absolute_gallery_url(service, *api.preview_url);
    if (!poster || !preview) return std::nullopt;
    GalleryPet pet;
    // Must come before the id is moved away on the next line, since the id stands in for a missing
    // name. A name of nothing but white space counts as missing; any other is kept untrimmed.
    pet.display_name = api.display_name && !library::trim_white(*api.display_name).empty() ? *api.display_name : api.id;
    pet.id = std::move(api.id);
    pet.description = api.description.value_or("");
    // An owner name that is present wins even when it is empty; the handle is used only when the
    // name is absent.
    pet.creator = api.owner_name ? *api.owner_name : api.owner_handle.value_or("");
    pet.tags = std::move(api.tags);
    pet.poster_url = std::move(*poster);
    pet.preview_url = std::move(*preview);
    pet.likes = api.like_count;
    pet.downloads = api.download_count;
    return pet;
}

// lstat examines the entry itself, so a link to a folder answers false and prune_staging removes
// just the link. A path that cannot be examined also answers false.
bool is_directory_not_link(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Built from the app configuration on the first call and kept until the program ends, so callers
// may hold the reference.
const Service& default_service() {
    static const Service service{config::app_config().gallery_origin, config::app_config().gallery_name};
    return service;
}

// One client shared by its callers, set up on first use. The options limit only the connecting;
// the time and size limits for a whole answer come with each get call.
net::HttpClient& gallery_agent() {
    static net::CurlClient agent([] {
        net::ClientOptions options;
        options.user_agent = net::default_user_agent();
        options.https_only = true;
        options.connect_timeout = std::chrono::seconds(10);
        options.max_redirects = 10;
        return options;
    }());
    return agent;
}

base::Result<GalleryQuery> read_gallery_query(const json::Value& value) {
    if (!value.is_object()) return base::fail(fmt::format("invalid type: {}, expected struct GalleryQuery", value.type_name()));
    // Confirms all four keys before any is read, because indexing a const object with a missing
    // key is not allowed. The first missing one is named.
    for (const char* key : {"search", "sort", "kind", "page"})
        if (!value.contains(key)) return base::fail(fmt::format("missing field `{}`", key));
    GalleryQuery q;
    const json::Value& search = value["search"];
    if (!search.is_string()) return base::fail(fmt::format("invalid type: {}, expected a string", search.type_name()));
    q.search = search.get<std::string>();

    const json::Value& sort = value["sort"];
    // A value that is not a string becomes an empty name, matches no variant and so ends in the
    // same error as an unknown word.
    const std::string sort_name = sort.is_string() ? sort.get<std::string>() : std::string();
    if (sort_name == "new") q.sort = GallerySort::New;
    else if (sort_name == "popular") q.sort = GallerySort::Popular;
    else if (sort_name == "views") q.sort = GallerySort::Views;
    else return base::fail("unknown variant for `sort`, expected one of `new`, `popular`, `views`");

    const json::Value& kind = value["kind"];
    const std::string kind_name = kind.is_string() ? kind.get<std::string>() : std::string();
    if (kind_name == "all") q.kind = GalleryKind::All;
    else if (kind_name == "animal") q.kind = GalleryKind::Animal;
    else if (kind_name == "creature") q.kind = GalleryKind::Creature;
    else if (kind_name == "person") q.kind = GalleryKind::Person;
    else if (kind_name == "object") q.kind = GalleryKind::Object;
    else return base::fail("unknown variant for `kind`, expected one of `all`, `animal`, `creature`, `person`, `object`");

    const json::Value& page = value["page"];
    // A whole number may be stored signed or unsigned, so both forms are accepted, but 3.0 and -1
    // are not. The range test comes after this one and so converts only whole, non-negative
    // numbers: 4294967295 passes and 4294967296 fails.
    const bool whole = page.is_number_unsigned() || (page.is_number_integer() && page.get<std::int64_t>() >= 0);
    if (!whole || page.get<std::uint64_t>() > 0xFFFFFFFFu)
        return base::fail(fmt::format("invalid value for `page`: {}, expected u32", json::write_compact(page)));
    q.page = static_cast<std::uint32_t>(page.get<std::uint64_t>());
    return q;
}

// The keys are the names the page reads, and two differ from the service's own: likeCount and
// downloadCount arrive here as likes and downloads.
json::Value to_json(const GalleryPet& pet) {
    json::Value v = json::Value::object();
    v["id"] = pet.id;
    v["displayName"] = pet.display_name;
    v["description"] = pet.description;
    v["creator"] = pet.creator;
    v["tags"] = pet.tags;
    v["posterUrl"] = pet.poster_url;
    v["previewUrl"] = pet.preview_url;
    v["likes"] = pet.likes;
    v["downloads"] = pet.downloads;
    return v;
}

json::Value to_json(const GalleryPage& page) {
    json::Value v = json::Value::object();
    json::Value pets = json::Value::array();
    for (const GalleryPet& pet : page.pets) pets.push_back(to_json(pet));
    v["pets"] = std::move(pets);
    v["page"] = page.page;
    v["totalPages"] = page.total_pages;
    v["total"] = page.total;
    return v;
}

// Judges the characters only, so an empty id passes; callers that need a usable id go through
// is_acceptable_pet_id. Upper-case letters, dots and slashes are refused.
bool is_valid_pet_id(std::string_view id) {
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// The full test for an id. What passes can stand unescaped in an address and in a file name, which
// download_gallery_pet relies on.
bool is_acceptable_pet_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxPetIdBytes && is_valid_pet_id(id);
}

std::optional<std::string> absolute_gallery_url(const Service& service, std::string_view address) {
    // One leading slash means a path on the gallery. Two would name another host, so that form is
    // refused.
    if (address.starts_with('/') && !address.starts_with("//")) return service.base + std::string(address);
    // The slash after the base matters: without it, a longer host name that merely begins with the
    // same text would match. The base itself must therefore not end in a slash.
    if (address.starts_with(service.base + "/")) return std::string(address);
    return std::nullopt;
}

// Page 0 is asked for as page 1. Search " red cat " sorted by popular over all kinds gives page=1,
// the page size, q=red+cat and sort=popular, with no kind at all.
std::string list_address(const Service& service, const GalleryQuery& query) {
    std::string url = service.base + "/api/pets";
    url += "?page=" + std::to_string(query.page == 0 ? 1 : query.page);
    url += "&pageSize=" + std::to_string(kPageSize);
    // Trimmed first, so outer spaces do not use up the limit, and cut before encoding, so that a
    // percent escape is never split. An empty result adds no q.
    std::string_view search = first_chars(library::trim_white(query.search), kSearchLimit);
    if (!search.empty()) url += "&q=" + form_encode(search);
    switch (query.sort) {
        // The newest-first order and, below, the kind "all" are sent by leaving their parameter
        // out.
        case GallerySort::New: break;
        case GallerySort::Popular: url += "&sort=popular"; break;
        case GallerySort::Views: url += "&sort=views"; break;
    }
    switch (query.kind) {
        case GalleryKind::All: break;
        case GalleryKind::Animal: url += "&kind=animal"; break;
        case GalleryKind::Creature: url += "&kind=creature"; break;
        case GalleryKind::Person: url += "&kind=person"; break;
        case GalleryKind::Object: url += "&kind=object"; break;
    }
    return url;
}

// Keeps the service's own numbers while filtering the pets: if 2 of 24 are left out, the page
// holds 22 but total and totalPages stay as sent. Fewer pets than the page size is therefore no
// sign of the last page.
base::Result<GalleryPage> read_gallery_page(const Service& service, std::string_view body) {
    Cursor cursor(body);
    auto api = read_api_page(cursor);
    if (!api.ok())
        return base::fail(fmt::format("Purrlocke can't read what {} sent ({}).", service.name,
                                      library::jsonc::describe(api.error(), body)));
    GalleryPage page;
    page.page = api->page;
    page.total = api->total;
    page.total_pages = api->total_pages;
    page.pets.reserve(api->pets.size());
    for (ApiPet& pet : api->pets)
        if (auto shown = shown_pet(service, pet)) page.pets.push_back(std::move(*shown));
    return page;
}

// Makes one request and does not retry. A network failure and an unreadable body both come back as
// a sentence ready to show.
base::Result<GalleryPage> fetch_gallery_page(net::HttpClient& client, const Service& service, const GalleryQuery& query) {
    auto response = client.get(list_address(service, query), kListTimeout, kListBodyCap);
    if (!response.ok()) return base::fail(gallery_error_message(service, response.error()));
    return read_gallery_page(service, response->body);
}

base::Result<fs::path> download_gallery_pet(net::HttpClient& client, const Service& service, std::string_view id,
                                            const fs::path& staging) {
    // Checked before anything else because the id becomes part of both the address and the file
    // name below.
    if (!is_acceptable_pet_id(id)) return base::fail(fmt::format("That isn't a pet from {}.", service.name));
    // Cleaning is tied to downloading and happens even if the request then fails. Its own failures
    // do not stop the download.
    prune_staging(staging);
    auto response = client.get(service.base + "/api/pets/" + std::string(id) + "/download", kDownloadTimeout, kDownloadCap);
    if (!response.ok()) {
        // Here a 404 means the pet was removed, which deserves its own sentence. This branch logs
        // for itself, as gallery_error_message does for the other failures.
        if (response.error().kind == net::HttpErrorKind::Status && response.error().status == 404) {
            LOG_WARN(kLog, "{}: {}", service.name, net::describe(response.error()));
            return base::fail(fmt::format("This pet is no longer on {}.", service.name));
        }
        return base::fail(gallery_error_message(service, response.error()));
    }
    return save_download(staging, std::string(id) + ".codex-pet.zip", response->body);
}

// Returns the path of the finished file, creating the folder when needed; a folder that already
// exists is not an error.
base::Result<fs::path> save_download(const fs::path& folder, std::string_view name, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::unexpected(library::io_error(ec));
    const fs::path target = folder / std::string(name);
    // Lies beside the target, such as cat.codex-pet.zip.part next to cat.codex-pet.zip, so a piece
    // left behind is swept up by prune_staging like any other old entry.
    const fs::path part = folder / (std::string(name) + ".part");
    if (auto written = base::write_replacing(part, target, bytes); !written)
        return base::unexpected(library::io_error(written.error()));
    return target;
}

// Removes entries older than kStagingAge from the top level of the folder. It works as best it
// can: a folder that cannot be listed, such as one not yet created, ends it quietly, and a failed
// removal is logged before the sweep goes on.
void prune_staging(const fs::path& folder, std::chrono::system_clock::time_point now) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        struct stat st {};
        // An entry that cannot be examined, for instance because it has just vanished, is skipped.
        if (::lstat(path.c_str(), &st) != 0) continue;
        const auto written = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        // An entry exactly kStagingAge old stays. One dated in the future has a negative age and
        // stays too. For a folder this is its own time, not that of the files inside.
        if (now_ns - written <= kStagingAge) continue;
        std::error_code gone;
        if (is_directory_not_link(path)) fs::remove_all(path, gone);
        else fs::remove(path, gone);
        if (gone) LOG_WARN(kLog, "could not remove {}: {}", path.string(), gone.message());
    }
}

// Logs as well as choosing the sentence, so call it once per failure.
std::string gallery_error_message(const Service& service, const net::HttpError& error) {
    LOG_WARN(kLog, "{}: {}", service.name, net::describe(error));
    switch (error.kind) {
        case net::HttpErrorKind::Status:
            if (error.status == 429) return fmt::format("Too many requests to {} just now. Try again in a minute.", service.name);
            return fmt::format("Something went wrong at {} ({}). Try again later.", service.name, error.status);
        case net::HttpErrorKind::TooLarge: return "That download is too big to be a pet.";
        // The remaining kinds share this sentence, Insecure among them, which url_error_message
        // words separately.
        default: return fmt::format("Couldn't reach {}. Check your internet connection.", service.name);
    }
}

// The counterpart for addresses the user gives: it names no service, and its log line leaves the
// address to whatever the error describes.
std::string url_error_message(const net::HttpError& error) {
    LOG_WARN(kLog, "url: {}", net::describe(error));
    switch (error.kind) {
        case net::HttpErrorKind::Status: return fmt::format("That address answered with an error ({}).", error.status);
        // The figure is plain text here, so it has to change together with the size limit of the
        // download.
        case net::HttpErrorKind::TooLarge: return "That file is larger than 48 MB.";
        case net::HttpErrorKind::Insecure: return "Purrlocke only downloads from https:// addresses.";
        default: return "Couldn't download that. Check the address and your internet connection.";
    }
}

// Makes a plain file name from the last path segment. "_my pét.zip" becomes "_my_p_t.zip" and
// then, with its edges trimmed, "my_p_t.zip". A percent sign is replaced like any other character,
// so "my%20pet.zip" gives "my_20pet.zip".
std::string file_name_from_url(const net::Url& url) {
    std::string_view segment;
    // An opaque path has no segments to pick from; it leaves the segment empty and ends as
    // "download".
    if (!url.opaque_path && !url.path.empty()) segment = url.path.back();
    std::string name;
    for (std::size_t i = 0; i < segment.size();) {
        const char c = segment[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
            name += c;
            ++i;
        } else {
            // One "_" for a whole character, however many bytes it takes.
            name += '_';
            std::size_t n = base::utf8_sequence_length(segment, i);
            i += n ? n : 1;
        }
    }
    // Trimming dots as well as underscores means the name cannot start as a hidden file, and ".."
    // shrinks to nothing.
    const auto edge = [](char c) { return c == '.' || c == '_'; };
    std::size_t b = 0, e = name.size();
    while (b < e && edge(name[b])) ++b;
    while (e > b && edge(name[e - 1])) --e;
    name = name.substr(b, e - b);
    // Reached with an empty name when the segment was empty or held nothing but trimmed
    // characters, so callers get a usable name in every case.
    return name.empty() ? std::string("download") : name;
}

}  // namespace gallery

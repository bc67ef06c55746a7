// The pet library: every pet the program knows, by pet key.
//
// A pet key names one pet everywhere (library map, instances, per-pet
// settings, care book, game, scheme URLs, command arguments):
//   "l_<folder name>"  a folder directly inside the library folder
//   "c_<12 hex>"       a folder of the outside app's pets folder; the hex
//                      digits start the SHA-256 of the folder's canonical path
// Keys compare bytewise and are case-sensitive.
//
// Who uses what:
//   - AppState holds one `PetLibrary` behind its own mutex. It starts empty
//     (folders set by the set-up hook with `default_codex_dir()`), then
//     `scan_library()` fills it.
//   - The image scheme (sheet/<key>, thumb/<key>) looks a pet up with
//     `find_pet()` under the library lock, copies `sheet`/`thumb`/`format`,
//     releases the lock and serves the file with `content_type(format)`.
//   - Snapshots and events: `library_snapshot()` under the lock, then
//     `write_pet_list()` after releasing it.
//   - Import and the record edits load one folder with `load_pet_folder()`
//     (library/loader.h) and `insert_pet()` the result under the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "json/json.h"
#include "locale/name_order.h"

namespace library {

namespace fs = std::filesystem;

// The image format of a sprite sheet, recognised from its first bytes.
using SheetFormat = image::Format;

// "image/webp", "image/png" or "image/gif".
std::string_view content_type(SheetFormat format);

// Where a pet lives. `Library` pets may be changed by the program; `Codex`
// pets belong to the outside app and are only read (their derived files live
// in <local data>/codex/<key>).
enum class PetSource : std::uint8_t { Library = 0, Codex = 1 };

// Which way a drawn figure faces. Written "right" / "left".
enum class Facing : std::uint8_t { Right = 0, Left = 1 };

// Which way the two run rows (sheet rows 1 and 2) face; when both face the
// same way, `base` (1 or 2) names the row drawn for both directions.
struct RunFacing {
    Facing row1 = Facing::Right;
    Facing row2 = Facing::Left;
    std::uint8_t base = 1;
    bool operator==(const RunFacing&) const = default;
};

// One sheet row as the analysis found it: frame count and the box of drawn
// pixels in cell coordinates (`bottom`, `right` exclusive).
struct RowInfo {
    std::uint32_t frames = 0;
    std::uint32_t bottom = 0;
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    bool operator==(const RowInfo&) const = default;
};

// The grid of a sheet made from an animated GIF or WebP.
struct AnimationLayout {
    std::uint32_t cell_w = 0;
    std::uint32_t cell_h = 0;
    std::uint32_t cols = 0;
    std::vector<std::uint32_t> delays;  // ms per frame; size() == frame count
    Facing faces = Facing::Right;
    bool pixelated = false;
    bool operator==(const AnimationLayout&) const = default;
};

// How the sheet is cut into cells: the fixed Codex grid (192 × 208 cells,
// 8 columns, 9 or 11 rows) when `animation` is empty.
struct PetLayout {
    std::optional<AnimationLayout> animation;
    bool is_codex() const { return !animation.has_value(); }
    bool operator==(const PetLayout&) const = default;
};

// A pet as every page, command result and message sees it. Field order is
// the JSON key order (`write_pet_view`).
struct PetView {
    std::string key;
    std::string id;
    std::string display_name;
    std::string description;
    std::optional<std::string> kind;
    std::uint8_t version = 1;  // 1 or 2 for a Codex sheet; 1 for animations
    PetSource source = PetSource::Library;
    PetLayout layout;
    std::vector<RowInfo> rows;  // 9 or 11 (Codex), exactly 1 (animation)
    std::optional<RunFacing> run_facing;
    std::string sheet_url;  // purrlocke://localhost/sheet/<key>?v=<8 hex>
    std::string thumb_url;  // purrlocke://localhost/thumb/<key>?v=<8 hex>
    std::string dir;        // the pet folder as text
    std::uint64_t added = 0;  // folder creation time, Unix seconds (0 unknown)
    bool operator==(const PetView&) const = default;
};

// One entry of the library map: the view plus what only the back end needs.
struct LibraryPet {
    PetView view;
    fs::path sheet;  // pet folder / normalised spritesheetPath (not canonical)
    fs::path thumb;  // <private folder>/thumb.png
    SheetFormat format = SheetFormat::Png;
};

// A folder the last scan skipped, with the sentence saying why and the key
// its pet has once the folder reads again.
struct LibraryProblem {
    std::string key;
    fs::path folder;
    std::string sentence;
    PetSource source = PetSource::Library;
    bool operator==(const LibraryProblem&) const = default;
};

// The three folders a scan reads.
struct LibraryFolders {
    fs::path library_dir;              // "pets" in the roaming data folder
    fs::path codex_cache_dir;          // "codex" in the local data folder
    std::optional<fs::path> codex_dir; // the outside app's pets folder, if known
};

using PetMap = std::map<std::string, LibraryPet, std::less<>>;

// The library part of the application state. Not thread-safe by itself: the
// owner guards it with one mutex (AppState's library lock).
struct PetLibrary {
    LibraryFolders folders;
    PetMap pets;                           // ordered by key, bytewise
    std::vector<LibraryProblem> problems;  // replaced by every scan
    // The pets and problems when the problems were last logged.
    struct Logged {
        std::vector<PetView> pets;
        std::vector<LibraryProblem> problems;
    } logged;
    // Bumped by every change of `pets`; lets a scan that ran without the lock
    // see whether someone changed the map meanwhile.
    std::uint64_t revision = 0;
};

// The outside app's pets folder: $CODEX_HOME/pets, else ~/.codex/pets
// ($HOME, else the passwd entry); none when no home folder is known.
std::optional<fs::path> default_codex_dir();

// The base of the image scheme's addresses, as the pages reach it.
inline constexpr std::string_view kSchemeBase = "purrlocke://localhost";

// kSchemeBase + "/sheet/" (or "/thumb/") + key + "?v=" + first 8 of `hash`.
// The key is inserted unescaped but for "?", "#", a blank and "%" (%3F, %23,
// %20, %25); the image scheme decodes them again.
std::string sheet_url(std::string_view key, std::string_view hash);
std::string thumb_url(std::string_view key, std::string_view hash);

// Exact, bytewise lookup. The pointer is valid while the caller holds the
// library lock; copy what you need before releasing it.
const LibraryPet* find_pet(const PetLibrary& library, std::string_view key);

// Inserts or replaces the entry under its view's key (bumps `revision`).
void insert_pet(PetLibrary& library, LibraryPet pet);
// Removes the entry; returns whether it was there (bumps `revision`).
bool forget_pet(PetLibrary& library, std::string_view key);

// Copies of every view in library order: `library` before `codex`, then by
// display name in the user's name order (see locale/name_order.h); ties keep
// key order. Run under the library lock.
std::vector<PetView> library_snapshot(const PetLibrary& library);
std::vector<PetView> library_snapshot(const PetLibrary& library, const locale::NameOrder& order);

// JSON forms (keys in PetView order; kind/runFacing null if absent), as a
// value and as compact text.
json::Value pet_view_value(const PetView& view);
json::Value pet_list_value(const std::vector<PetView>& views);
void write_pet_view(std::string& out, const PetView& view);
std::string write_pet_view(const PetView& view);
std::string write_pet_list(const std::vector<PetView>& views);
// The payload of "library-changed": the list of library_snapshot(...).
json::Value library_changed_payload(const std::vector<PetView>& views);

// JSON words.
std::string_view facing_word(Facing facing);      // "right" / "left"
std::string_view source_word(PetSource source);   // "library" / "codex"

// --- the scan ----------------------------------------------------------------

struct ScanResult {
    PetMap pets;
    std::vector<LibraryProblem> problems;  // in scan order
};

// Reads both folders into a new map without touching any library state:
// library subfolders (not starting with ".") as "l_<name>", then outside
// subfolders holding a regular pet.json as "c_<hash>" unless hidden or their
// id repeats a library pet's id. Creates the library folder if missing.
ScanResult scan_folders(const LibraryFolders& folders, const std::vector<std::string>& hidden_codex);

// Rebuilds `library` from disk. Takes `lock` only to copy the folders and to
// swap the new map in, so sheet requests never wait on a scan. Scans are
// serialised among themselves. Log the problems afterwards (problems_to_log).
void scan_library(std::mutex& lock, PetLibrary& library, const std::vector<std::string>& hidden_codex);

// The problems of the last scan that are news: all of them when the pets or
// the problems differ from when problems were last logged, else none (the
// manager rescans whenever it takes the focus). Marks them logged. Run
// under the library lock.
std::vector<LibraryProblem> problems_to_log(PetLibrary& library);

// Logs each problem at warning level as "skipped <folder>: <sentence>" under
// `target` ("purrlocke_lib" after the start-up scan,
// "purrlocke_lib::commands::manager" after a rescan).
void log_problems(const std::vector<LibraryProblem>& problems, const std::string& target);

// The same for a library no other thread can see yet (set-up, tests).
void scan_library(PetLibrary& library, const std::vector<std::string>& hidden_codex);

}  // namespace library

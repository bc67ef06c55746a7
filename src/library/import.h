// Importing pets: dropped paths (zips, pet folders, manifests, sheets,
// animated GIF or WebP, or folders of these) become new folders in the
// library folder, each analysed, loaded into the library map and reported.
//
// Every item is prepared in memory without any lock, then placed under the
// library lock: written to a ".staging-<uuid>" folder, analysed there and
// moved into place with one rename (a replaced pet's old folder goes to
// ".trash-<uuid>" first and is put back if the new one cannot take its
// place). Nothing that goes wrong with one item stops the others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "library/animation.h"
#include "library/pet_library.h"
#include "state/imports.h"

namespace library {

// What happens when the library folder already has an entry named like the
// new pet's id.
enum class ImportPolicy : std::uint8_t {
    Ask = 0,       // nothing is written; the item is reported as a conflict
    Replace = 1,   // the new pet takes the old folder's place (and key)
    KeepBoth = 2,  // the new pet becomes <id>-2, <id>-3, ...
};

using ImportReport = state::ImportReport;
using ImportFailure = state::ImportFailure;
using ImportConflict = state::ImportConflict;

// "ask", "replace" or "keepboth" as a string, or an object holding exactly
// one of them as its only member with the value null.
base::Result<ImportPolicy> read_import_policy(const json::Value& value);

inline constexpr std::uint64_t kMaxManifestRead = 65'536;

// The sources one dropped path stands for: the path itself, unless it is a
// folder without pet.json whose entries include pet folders (then those) or
// else images (then those), sorted by path. One level only.
std::vector<std::filesystem::path> collect_import_sources(const std::filesystem::path& path);

// Reads one source into a package (no lock, nothing written).
base::Result<PetPackage> prepare_import_source(const std::filesystem::path& source);

// The running program's side of an import.
struct ImportSink {
    std::mutex& lock;       // the library lock
    PetLibrary& library;    // guarded by `lock`
    // Called with the library lock held for every pet placed, so that the
    // windows showing it can switch to it (take the instances lock inside).
    std::function<void(const PetView&)> on_placed;
    // Called once, with no lock held, when at least one pet was imported.
    std::function<void()> on_library_changed;
    // Renames `from` to `to` unless `to` exists; 0 or an errno value. Only
    // tests replace it.
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

// The outcome of placing one package: the new pet's key, a conflict, or
// the sentence of a failure.
using PlaceOutcome = std::variant<std::string, ImportConflict, base::Error>;

PlaceOutcome place_package(ImportSink& sink, PetPackage package, std::string_view path_text, ImportPolicy policy);

// Imports every item in order and reports each outcome. Blocking; always
// returns a report.
ImportReport import_pets(ImportSink& sink, std::vector<std::filesystem::path> paths, ImportPolicy policy);

// A random version-4 UUID in its 36-character lower-case form.
std::string new_uuid_v4();

}  // namespace library

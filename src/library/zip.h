// Reading pet packages out of zip archives, in memory only.
//
// `ZipArchive` wraps libzip for reading: the central directory, each entry's
// raw name, encrypted flag, method and declared size, and bounded reads of
// stored and deflated entries. Nothing is ever extracted to disk, and no
// entry name is used as a path: names only select which entry to read.
//
// `read_zip_package` (zip_package.cpp) turns a dropped archive into one
// `PetPackage`; the steps in between are exposed for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/animation.h"

struct zip;

namespace library {

inline constexpr std::uint64_t kZipMaxEntries = 64;
inline constexpr std::uint64_t kZipMaxUnpacked = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kZipManifestLimit = 65'536;
inline constexpr std::uint64_t kZipSheetLimit = 41'943'040;

// Our own rule for an entry name that may stand for a file inside the
// archive: no NUL, no leading "/" or "\" (root, UNC and device forms), no
// drive prefix ("C:"), and no ".." that climbs above the top. Both slashes
// separate; "." parts are harmless.
bool is_safe_entry_name(std::string_view raw_name);

// What the central directory says about one entry.
struct ZipEntryInfo {
    std::string raw_name;   // bytes as stored, may hold anything
    std::uint64_t size = 0; // declared uncompressed size
    std::uint16_t method = 0;
    bool encrypted = false;
};

class ZipArchive {
public:
    // Opens a regular file (following a final link; FIFOs and devices are
    // refused without blocking).
    static base::Result<ZipArchive> open(const std::filesystem::path& path);
    // Takes ownership of `fd`, which must be a readable regular file.
    static base::Result<ZipArchive> open_fd(int fd);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    std::uint64_t entry_count() const;
    base::Result<ZipEntryInfo> entry(std::uint64_t index) const;

    // The entry's bytes, never holding more than `limit` + 1 of them: a
    // declared size above `limit`, or more data than that, fails with
    // "{name} is too large" (`name` as the caller shows it). Only stored and
    // deflated entries are read.
    base::Result<std::string> read(std::uint64_t index, std::string_view name,
                                   std::uint64_t limit) const;

private:
    explicit ZipArchive(struct zip* archive) : archive_(archive) {}
    struct zip* archive_ = nullptr;
    std::vector<std::string> raw_names_;  // as stored, by index
};

// An entry kept for the package search, in archive order.
struct ZipRecord {
    std::string name;  // lossy text, every "\" turned into "/"
    std::uint64_t index = 0;
    std::uint64_t size = 0;  // declared uncompressed size
    bool operator==(const ZipRecord&) const = default;
};

// Walks the directory: refuses more than 64 entries and any encrypted
// entry, skips folders, unsafe names and macOS metadata, and refuses a
// total declared size above 64 MiB. Nothing is decompressed.
base::Result<std::vector<ZipRecord>> list_zip_records(const ZipArchive& archive);

// The shallowest record named "pet.json" (earliest on a tie).
std::optional<std::size_t> find_zip_manifest(const std::vector<ZipRecord>& records);

// The record named exactly `wanted`; else the shallowest whose last part is
// "spritesheet.png" or "spritesheet.webp" (earliest on a tie).
std::optional<std::size_t> find_zip_sheet(const std::vector<ZipRecord>& records,
                                          const std::optional<std::string>& wanted);

// Records whose extension is webp, png or gif (any letter case).
std::vector<std::size_t> filter_image_files(const std::vector<ZipRecord>& records);

// `read` for a record, with its name in the message.
base::Result<std::string> read_zip_entry(const ZipArchive& archive, const ZipRecord& record,
                                         std::uint64_t limit);

// The wanted sheet entry: the manifest's folder `prefix` (empty, or ending in
// "/") followed by the sheet path's plain parts joined with "/"; none when
// the sheet path does not normalise.
std::optional<std::string> zip_entry_path(std::string_view prefix, std::string_view spritesheet_path);

// One pet out of a zip: its shallowest pet.json with the sheet it names, or
// else its only image, named after the zip file itself.
base::Result<PetPackage> read_zip_package(const std::filesystem::path& path);

}  // namespace library

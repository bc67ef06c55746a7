/*
 * Turns a pet folder on disk into a LibraryPet, the record the library keeps in memory.
 * load_pet_folder drives the work: it parses the manifest, confines the sheet path to the folder,
 * then either reuses a stored analysis or reads, checks and analyses the whole sheet. The smaller
 * functions supply its steps: bounded file reading, format detection, size checks and the location
 * of the private directory. Failures come back as results holding a message, and the first one
 * ends the load.
 */
#include "library/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/log.h"
#include "library/analysis.h"
#include "library/errors.h"
#include "library/text.h"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAnalysisFileCap = 1024 * 1024;  // a real analysis.json is a few hundred bytes
constexpr std::size_t kSniffBytes = 32;

std::string times() { return "\u00D7"; }

// Resolves every link, so the path must exist. realpath allocates the buffer when given null, and
// it is copied before being freed.
base::Result<fs::path> real_path(const fs::path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return base::unexpected(io_error(errno));
    fs::path out(resolved);
    std::free(resolved);
    return out;
}

// Whether `inner` lies inside `outer`, compared component by component.
bool starts_with_components(const fs::path& inner, const fs::path& outer) {
    // Comparing whole components keeps /pets/cat2/a.png out of /pets/cat, which a plain text
    // prefix would let in.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// Returns 0 when the creation time cannot be had. statx can succeed on a file system that keeps no
// birth time, so the mask has to be tested too; a time before 1970 would wrap in the unsigned
// cast.
std::uint64_t creation_seconds(const fs::path& folder) {
    struct statx stx {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &stx) != 0) return 0;
    if (!(stx.stx_mask & STATX_BTIME) || stx.stx_btime.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(stx.stx_btime.tv_sec);
}

}  // namespace

// May change the disk: an old directory is renamed to the current name when nothing has that name
// yet. If the rename fails, the old path is returned so its contents stay in use. With neither
// present the current path is returned but not created.
fs::path pet_private_dir(const fs::path& folder) {
    const fs::path current = folder / ".purrlocke";
    const fs::path legacy = folder / ".glimmox";
    struct stat st {};
    if (::lstat(current.c_str(), &st) == 0) return current;
    // lstat does not follow links, so a link with the old name is left alone; only a real
    // directory is moved.
    if (::lstat(legacy.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (::rename(legacy.c_str(), current.c_str()) == 0) return current;
        LOG_WARN("purrlocke_lib::library", "couldn't rename {}: {}", legacy.string(), io_error(errno).message);
        return legacy;
    }
    return current;
}

// Opening with O_NONBLOCK returns at once even for a FIFO without a writer, which the regular-file
// test then turns away.
base::Result<std::string> read_sheet_file(const fs::path& path) {
    // The size is checked before anything is read, and the read stops one
    // byte past the limit in case the file grows meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return base::unexpected(io_error(errno));
    struct stat st {};
    int rc = ::fstat(fd, &st);
    // Saved before close, which may overwrite errno.
    int e = errno;
    ::close(fd);
    if (rc != 0) return base::unexpected(io_error(e));
    if (!S_ISREG(st.st_mode)) return base::fail("spritesheet must be a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSheetBytes) return base::fail("spritesheet is larger than 40 MB");
    std::string bytes = TRY(read_regular_prefix(path, kMaxSheetBytes + 1, "spritesheet must be a regular file"));
    if (bytes.size() > kMaxSheetBytes) return base::fail("spritesheet is larger than 40 MB");
    return bytes;
}

base::Result<SheetFormat> sniff_image_format(std::string_view head) {
    // Capping the input gives the same answer whether the caller passes the whole sheet or only
    // its first bytes, as load_pet_folder does in its two branches.
    head = head.substr(0, std::min(head.size(), kSniffBytes));
    auto format = image::sniff({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()});
    if (!format) return base::fail("expected a WebP, PNG or GIF image");
    return *format;
}

base::Result<image::Size> read_sheet_size(std::string_view bytes, SheetFormat format) {
    return image::read_size({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, format);
}

// The image size decides the version; the number from the manifest can only contradict it. Without
// a number, either known size is accepted.
base::Result<std::uint8_t> check_sheet_size(std::uint32_t width, std::uint32_t height,
                                            std::optional<std::uint8_t> sprite_version) {
    if (width == kSheetWidth && height == kSheetHeightV1) {
        if (sprite_version == 2)
            return base::fail("pet.json says spriteVersionNumber 2, which needs a " + std::to_string(kSheetWidth) +
                              times() + std::to_string(kSheetHeightV2) + " spritesheet");
        return std::uint8_t{1};
    }
    if (width == kSheetWidth && height == kSheetHeightV2) {
        if (sprite_version == 1) return base::fail("spritesheet has 11 rows but pet.json says spriteVersionNumber 1");
        return std::uint8_t{2};
    }
    return base::fail("this " + std::to_string(width) + times() + std::to_string(height) +
                      " image isn't animated and isn't a Codex spritesheet (expected " + std::to_string(kSheetWidth) +
                      times() + std::to_string(kSheetHeightV1) + " for v1 or " + std::to_string(kSheetWidth) + times() +
                      std::to_string(kSheetHeightV2) + " for v2)");
}

image::Size animation_sheet_size(const AnimationMeta& meta) {
    // Rounds up so that a partly filled last row counts: 10 frames in 4 columns give 2 + 1 = 3
    // rows, and cells of 100 by 80 make a sheet of 400 by 240. The column count must not be zero.
    const std::uint32_t rows = meta.frames / meta.columns + (meta.frames % meta.columns != 0 ? 1 : 0);
    return image::Size{meta.columns * meta.cell_width, rows * meta.cell_height};
}

base::Status check_animation_layout(const AnimationMeta& meta, std::uint32_t width, std::uint32_t height) {
    // The order matters: columns is tested before animation_sheet_size divides by it. There must
    // be one delay per frame, and the grid must fill the image exactly.
    const bool ok = meta.cell_height >= 1 && meta.cell_height <= 512 && meta.columns >= 1 && meta.frames >= 1 &&
                    meta.frames <= 240 && meta.cell_width >= 1 && meta.cell_width <= 512 &&
                    meta.frames == meta.delays.size() && animation_sheet_size(meta) == image::Size{width, height};
    if (!ok) return base::fail("animation data in pet.json doesn't match its spritesheet");
    return {};
}

base::Result<LibraryPet> load_pet_folder(const fs::path& folder, const fs::path& private_dir, std::string_view key,
                                         PetSource source) {
    // The manifest: at most one byte past its limit is read.
    std::string manifest_bytes =
        TRY(read_regular_prefix(folder / "pet.json", kMaxManifestBytes + 1, "pet.json must be a regular file"));
    PetManifest manifest = TRY(parse_manifest(manifest_bytes));

    // This check works on the text of the path alone; links on disk are dealt with further down.
    auto relative = normalize_sheet_path(manifest.spritesheet_path);
    if (!relative) return base::fail("spritesheetPath must stay inside the pet folder");
    const fs::path sheet = folder / *relative;

    // lstat looks at the entry itself, so a sheet that is a link fails the regular-file test even
    // if its target is a regular file.
    struct stat st {};
    if (::lstat(sheet.c_str(), &st) != 0) return base::fail("missing spritesheet " + manifest.spritesheet_path);
    // Folders, links, FIFOs and devices are never read as sheets.
    if (!S_ISREG(st.st_mode)) return base::fail("spritesheet must be a regular file");

    // A subfolder on the way to the sheet can still be a link leading elsewhere. The pet folder is
    // resolved as well, since it may be reached through a link and the two paths would then not
    // compare.
    const fs::path canonical_sheet = TRY(real_path(sheet));
    const fs::path canonical_folder = TRY(real_path(folder));
    if (!starts_with_components(canonical_sheet, canonical_folder))
        return base::fail("spritesheetPath must stay inside the pet folder");

    // Nanoseconds since 1970: 5 s and 7 ns give 5000000007. Earlier times count as 0, which keeps
    // the stamp free of negative values.
    std::int64_t mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (st.st_mtim.tv_sec < 0) mtime_ns = 0;
    const std::string stamp = file_stamp(static_cast<std::uint64_t>(st.st_size), mtime_ns);

    std::optional<Analysis> cached;
    {
        auto bytes = read_regular_prefix(private_dir / "analysis.json", kAnalysisFileCap, "not a file");
        // An unreadable file is not an error; it only means a new analysis. One that reaches the
        // cap may have been cut off, so it is ignored too.
        if (bytes.ok() && bytes->size() < kAnalysisFileCap)
            cached = reuse_cached_analysis(read_analysis(std::string_view(*bytes)), stamp, private_dir);
    }

    SheetFormat format;
    Analysis analysis;
    // With a reusable analysis only the first bytes of the sheet are read, to learn its format;
    // otherwise the whole file is loaded and its dimensions are checked before the analysis.
    if (cached) {
        std::string head = TRY(read_regular_prefix(sheet, kSniffBytes, "spritesheet must be a regular file"));
        format = TRY(sniff_image_format(head));
        analysis = std::move(*cached);
    } else {
        std::string bytes = TRY(read_sheet_file(sheet));
        format = TRY(sniff_image_format(bytes));
        image::Size size = TRY(read_sheet_size(bytes, format));
        // Stays 1 for animated pets, whose layout comes from the manifest and not from a fixed
        // sheet size.
        std::uint8_t version = 1;
        if (!manifest.animation) {
            version = TRY(check_sheet_size(size.width, size.height, manifest.sprite_version));
        } else {
            TRY_STATUS(check_animation_layout(*manifest.animation, size.width, size.height));
        }
        analysis = TRY(analyse_sheet(sheet, bytes, format, version, manifest.animation, manifest.run_facing, private_dir));
    }

    std::optional<RunFacing> run = analysis.run;
    // Applied after both branches, so a facing given in the manifest wins over a cached one as
    // well. Right yields the pair Right and Left, and any other value is paired with Right.
    if (manifest.run_facing) {
        Facing f = *manifest.run_facing;
        run = RunFacing{f, f == Facing::Right ? Facing::Left : Facing::Right, 1};
    }

    LibraryPet pet;
    PetView& v = pet.view;
    v.key = std::string(key);
    v.id = manifest.id;
    v.display_name = manifest.display_name;
    v.description = manifest.description;
    v.kind = manifest.kind;
    v.version = analysis.version;
    v.source = source;
    if (manifest.animation) v.layout.animation = layout_of(*manifest.animation);
    v.rows = std::move(analysis.rows);
    v.run_facing = run;
    v.sheet_url = sheet_url(key, analysis.hash);
    v.thumb_url = thumb_url(key, analysis.hash);
    // Bytes that are not valid UTF-8 may be altered in this text; the exact path for file access
    // is kept in pet.sheet.
    v.dir = utf8_lossy(folder.string());
    v.added = creation_seconds(folder);
    pet.sheet = sheet;
    pet.thumb = private_dir / "thumb.png";
    pet.format = format;
    return pet;
}

}  // namespace library

/*
 * Turns dropped paths into pets in the library folder. import_pets expands a path into sources,
 * makes a package from each and places it, collecting successes, conflicts and errors in one
 * report. Placing holds the sink's lock while it picks a name, builds and analyses the pet in a
 * staging folder, renames that folder to its final name and loads it back into the library.
 * Staging and trash folders sit beside the target, so a pet changes by renames and an old one can
 * be put back if the new one cannot take its place.
 */
#include "library/import.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>

#include "base/ascii.h"
#include "base/files.h"
#include "base/log.h"
#include "json/fields.h"
#include "library/analysis.h"
#include "library/errors.h"
#include "library/loader.h"
#include "library/manifest.h"
#include "library/source_file.h"
#include "library/text.h"
#include "library/zip.h"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTarget = "purrlocke_lib::library";

// The extension after the name's last dot, as fs::path sees it ("" for
// ".png" or "png"), without the dot.
std::string extension_of(const fs::path& path) {
    // The path's own extension begins with the dot, which is cut off here.
    std::string ext = path.extension().native();
    return ext.empty() ? ext : ext.substr(1);
}

bool is_image_extension(const fs::path& path) {
    const std::string ext = extension_of(path);
    // The extension must be text; these three are ASCII anyway.
    return base::iequals_ascii(ext, "webp") || base::iequals_ascii(ext, "png") || base::iequals_ascii(ext, "gif");
}

// Own metadata, links not followed.
bool lstat_of(const fs::path& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// A link to a folder doesn't count, so such a link is not searched for pets.
bool is_real_folder(const fs::path& path) {
    struct stat st {};
    return lstat_of(path, st) && S_ISDIR(st.st_mode);
}

// Unlike is_real_folder, this follows links, so a pet.json that links to a regular file counts.
bool holds_pet_json(const fs::path& folder) {
    struct stat st {};
    return ::stat((folder / "pet.json").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives 0 or the errno. RENAME_NOREPLACE makes the kernel refuse a taken name with EEXIST, so an
// entry that appears after the caller's check isn't overwritten.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Whether anything (a folder, a file, a link, ...) stands under this name.
bool entry_exists(const fs::path& path) {
    struct stat st {};
    // A link whose target is gone still occupies its name, which is why links aren't followed
    // here.
    return lstat_of(path, st);
}

base::Status write_new_file(const fs::path& path, std::string_view bytes) {
    if (auto written = base::write_file(path, bytes, base::NewFile::Exclusive); !written)
        return base::unexpected(io_error(written.error()));
    return {};
}

// Removes a folder we made, never following a link inside it.
void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) LOG_WARN(kLogTarget, "couldn't remove {}: {}", path_text(path), ec.message());
}

std::string_view sheet_extension(SheetFormat format) {
    switch (format) {
        case SheetFormat::Webp: return "webp";
        case SheetFormat::Png: return "png";
        case SheetFormat::Gif: return "gif";
    }
    return "png";
}

// Writes the package into `staging` and analyses it there.
base::Status stage_package(const fs::path& staging, const PetPackage& package, const std::string& name) {
    std::error_code ec;
    // create_directory returns false without an error code when the folder is already there, so
    // that case is reported as EEXIST.
    if (!fs::create_directory(staging, ec) || ec) return base::unexpected(io_error(ec ? ec.value() : EEXIST));
    const fs::path private_dir = staging / ".purrlocke";
    if (!fs::create_directory(private_dir, ec) || ec) return base::unexpected(io_error(ec ? ec.value() : EEXIST));
    const std::string sheet_name = "spritesheet." + std::string(sheet_extension(package.format));
    PetManifest manifest = package.manifest;
    // The manifest written to disk carries the final folder name, so a pet kept as "cat-2" also
    // has that id.
    manifest.id = name;
    TRY_STATUS(write_new_file(staging / "pet.json", write_fresh_manifest(manifest, package.format, package.version)));
    TRY_STATUS(write_new_file(staging / sheet_name, package.sheet));
    // Analysis runs before the move, so a sheet it rejects fails the import while an existing pet
    // is still untouched.
    auto analysis = analyse_sheet(staging / sheet_name, package.sheet, package.format, package.version,
                                  package.animation, package.manifest.run_facing, private_dir);
    if (!analysis) return base::unexpected(std::move(analysis).error());
    return {};
}

// Moves the staged folder to `target`; a replaced entry goes to a trash name
// first and comes back when the new folder cannot take its place.
base::Status move_into_place(ImportSink& sink, const fs::path& staging, const fs::path& target) {
    // A rename supplied by the sink stands in for the system one and must keep its contract: 0 for
    // success, otherwise an errno.
    auto rename = [&](const fs::path& from, const fs::path& to) {
        return sink.rename ? sink.rename(from, to) : rename_no_replace(from, to);
    };
    if (!entry_exists(target)) {
        if (const int code = rename(staging, target)) return base::unexpected(io_error(code));
        return {};
    }
    // The old entry is only renamed at first, so it can be restored; it is deleted once the new
    // folder stands in its place.
    const fs::path trash = target.parent_path() / (".trash-" + new_uuid_v4());
    if (const int code = rename(target, trash)) return base::unexpected(io_error(code));
    if (const int code = rename(staging, target)) {
        // A failed import never removes a pet.
        if (const int back = rename(trash, target))
            LOG_ERROR(kLogTarget, "couldn't put {} back from {}: {}", path_text(target), path_text(trash),
                      io_error(back).message);
        return base::unexpected(io_error(code));
    }
    remove_tree(trash);
    return {};
}

}  // namespace

// Accepts a bare string or an object with one null member, so "ask" and {"ask": null} mean the
// same. Names are matched exactly, case included.
base::Result<ImportPolicy> read_import_policy(const json::Value& value) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object()) {
        if (value.size() != 1) return base::fail("expected an object with exactly one member");
        if (!value.begin().value().is_null())
            return base::fail("expected null, got " + std::string(json::kind_name(value.begin().value())));
        name = value.begin().key();
    } else {
        return base::fail("expected a string or an object, got " + std::string(json::kind_name(value)));
    }
    if (name == "ask") return ImportPolicy::Ask;
    if (name == "replace") return ImportPolicy::Replace;
    if (name == "keepboth") return ImportPolicy::KeepBoth;
    return base::fail("unknown variant \"" + name + "\", expected one of ask, replace, keepboth");
}

std::vector<fs::path> collect_import_sources(const fs::path& path) {
    // A pet folder, a file or a link is its own single source; only other folders are looked into,
    // one level deep.
    if (!is_real_folder(path) || holds_pet_json(path)) return {path};
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // fs::path orders component by component.
    std::stable_sort(entries.begin(), entries.end());
    std::vector<fs::path> pets, images;
    for (const fs::path& entry : entries) {
        if (is_real_folder(entry)) {
            if (holds_pet_json(entry)) pets.push_back(entry);
        } else if (is_image_extension(entry)) {
            images.push_back(entry);
        }
    }
    // Pet folders win over loose images, so pictures lying beside pets aren't imported as pets of
    // their own. With neither, the folder itself is returned and preparing it gives the error for
    // the report.
    if (!pets.empty()) return pets;
    if (!images.empty()) return images;
    return {path};
}

// Tries the kinds in order: folder, .json by extension, then zip or image by leading bytes. A zip
// or image therefore needs no particular extension.
base::Result<PetPackage> prepare_import_source(const fs::path& source) {
    struct stat st {};
    if (!lstat_of(source, st)) return base::unexpected(io_error(errno));
    if (S_ISDIR(st.st_mode)) {
        if (!holds_pet_json(source)) return base::fail("this folder has no pet.json");
        const std::string text = TRY(read_file_limited(source / "pet.json", kMaxManifestRead));
        return load_manifest_package(source, text);
    }
    if (base::iequals_ascii(extension_of(source), "json")) {
        const fs::path folder = source.parent_path();
        // A bare relative name such as "pet.json" has an empty parent path, leaving no folder to
        // search for the sheet.
        if (folder.empty()) return base::fail("pet.json has no folder");
        const std::string text = TRY(read_file_limited(source, kMaxManifestRead));
        return load_manifest_package(folder, text);
    }
    // Only the first bytes decide what the file is.
    const std::string head = TRY(read_regular_prefix(source, 16, path_text(source) + " is not a regular file"));
    const std::string_view first = head;
    const std::size_t got = head.size();
    if (got >= 4 && first.substr(0, 4) == std::string_view("PK\3\4", 4)) return read_zip_package(source);
    if (!sniff_image_format(first))
        return base::fail("drop a .codex-pet.zip, a pet folder, a pet.json, a spritesheet or an animated GIF/WebP");
    std::string bytes = TRY(read_file_limited(source, kMaxSheetBytes));
    // A lone image has no manifest, so one is guessed from the file's path.
    return convert_animation(guess_pet_name(source), std::move(bytes));
}

// Returns the new pet's key, a conflict or an error. The lock is held to the end, so imports
// sharing this sink can't choose the same free name.
PlaceOutcome place_package(ImportSink& sink, PetPackage package, std::string_view path_text_, ImportPolicy policy) {
    std::unique_lock lock(sink.lock);
    const fs::path dir = sink.library.folders.library_dir;
    const std::string& id = package.manifest.id;
    // A copy, because `id` refers into the package, which is emptied below; later steps must use
    // `name`.
    std::string name = id;
    if (entry_exists(dir / name)) {
        if (policy == ImportPolicy::Ask)
            return ImportConflict{std::string(path_text_), id, package.manifest.display_name};
        if (policy == ImportPolicy::KeepBoth) {
            // Counts up from 2 to the first free name: with "cat" and "cat-2" taken, the pet
            // becomes "cat-3". Under Replace the name stays, and move_into_place swaps the
            // folders.
            for (std::uint64_t n = 2;; ++n) {
                name = id + "-" + std::to_string(n);
                if (!entry_exists(dir / name)) break;
            }
        }
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return io_error(ec.value());
    // Staging inside the library folder keeps the final step a rename between siblings, not a
    // copy.
    const fs::path staging = dir / (".staging-" + new_uuid_v4());
    if (auto staged = stage_package(staging, package, name); !staged) {
        remove_tree(staging);
        return std::move(staged).error();
    }
    package = {};  // the bytes are on disk now

    const fs::path target = dir / name;
    if (auto moved = move_into_place(sink, staging, target); !moved) {
        remove_tree(staging);
        return std::move(moved).error();
    }

    const std::string key = "l_" + name;
    const fs::path private_dir = pet_private_dir(target);
    // Reads the pet back from its final place, so the library entry is built from what is on disk.
    auto pet = load_pet_folder(target, private_dir, key, PetSource::Library);
    if (!pet) return std::move(pet).error();
    insert_pet(sink.library, std::move(*pet));
    if (sink.on_placed) {
        // The callback runs with the lock still held and gets the view of the stored entry, not of
        // the moved-from `pet`.
        if (const LibraryPet* placed = find_pet(sink.library, key)) sink.on_placed(placed->view);
    }
    return key;
}

// Sources are handled one by one, and a failure becomes a report entry without stopping the rest.
ImportReport import_pets(ImportSink& sink, std::vector<fs::path> paths, ImportPolicy policy) {
    ImportReport report;
    for (const fs::path& dropped : paths) {
        for (const fs::path& source : collect_import_sources(dropped)) {
            const std::string text = path_text(source);
            auto fail = [&](std::string message) {
                LOG_WARN(kLogTarget, "couldn't import {}: {}", text, message);
                report.errors.push_back({text, std::move(message)});
            };
            // Exceptions are caught per source, so running out of memory on one huge sheet still
            // lets the next source be tried.
            try {
                auto package = prepare_import_source(source);
                if (!package) {
                    fail(std::move(package).error().message);
                    continue;
                }
                PlaceOutcome outcome = place_package(sink, std::move(*package), text, policy);
                if (auto* key = std::get_if<std::string>(&outcome)) {
                    LOG_INFO(kLogTarget, "imported {} as {}", text, *key);
                    report.imported.push_back(std::move(*key));
                } else if (auto* conflict = std::get_if<ImportConflict>(&outcome)) {
                    LOG_INFO(kLogTarget, "{} holds the pet {}, which the library already has", text, conflict->id);
                    report.conflicts.push_back(std::move(*conflict));
                } else {
                    fail(std::get<base::Error>(outcome).message);
                }
            } catch (const std::bad_alloc&) {
                fail("there isn't enough memory to import this pet");
            } catch (const std::exception& e) {
                fail(e.what());
            }
        }
    }
    // Called once for the whole batch, after the locks taken for placing are released, and not at
    // all when nothing was imported.
    if (!report.imported.empty() && sink.on_library_changed) sink.on_library_changed();
    return report;
}

std::string new_uuid_v4() {
    // The static makes initialisation run once, even with several threads; sodium_init also
    // returns a non-negative value when the library was already set up.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, 16> b{};
    randombytes_buf(b.data(), b.size());
    // The high half of byte 6 becomes version 4 and the top two bits of byte 8 become binary 10:
    // 0xAB turns into 0x4B, and 0xFF into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0F]);
    }
    return out;
}

}  // namespace library

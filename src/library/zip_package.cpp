/*
 * Turns one zip into a pet without writing its contents out. A pet.json decides when there is one:
 * a failure after it is found is returned, and the search for a lone image is not tried instead.
 * Both ways end in convert_animation with a manifest and the image's bytes.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/manifest.h"
#include "library/zip.h"

namespace library {

std::optional<std::string> zip_entry_path(std::string_view prefix, std::string_view spritesheet_path) {
    const std::optional<std::filesystem::path> relative = normalize_sheet_path(spritesheet_path);
    if (!relative) return std::nullopt;
    std::string out(prefix);
    bool first = true;
    for (const std::filesystem::path& part : *relative) {
        // The slash goes before each part but the first, as `prefix` brings its own: "cat/" with
        // "art/a.png" gives "cat/art/a.png".
        if (!first) out += '/';
        out += part.native();
        first = false;
    }
    return out;
}

base::Result<PetPackage> read_zip_package(const std::filesystem::path& path) {
    const ZipArchive archive = TRY(ZipArchive::open(path));
    const std::vector<ZipRecord> records = TRY(list_zip_records(archive));

    if (const auto found = find_zip_manifest(records)) {
        const ZipRecord& entry = records[*found];
        // The 8 is the length of "pet.json": "cat/pet.json" leaves "cat/", and a top-level
        // "pet.json" leaves an empty prefix.
        const std::string_view prefix = std::string_view(entry.name).substr(0, entry.name.size() - 8);
        const std::string text = TRY(read_zip_entry(archive, entry, kZipManifestLimit));
        PetManifest manifest = TRY(parse_manifest(text));
        const auto sheet = find_zip_sheet(records, zip_entry_path(prefix, manifest.spritesheet_path));
        if (!sheet) return base::fail("zip has no " + manifest.spritesheet_path);
        std::string bytes = TRY(read_zip_entry(archive, records[*sheet], kZipSheetLimit));
        return convert_animation(std::move(manifest), std::move(bytes));
    }

    const std::vector<std::size_t> images = filter_image_files(records);
    // Two or more images fail just as none does, since nothing says which is the pet.
    if (images.size() != 1) return base::fail("zip has no pet.json");
    const ZipRecord& image = records[images.front()];
    std::string bytes = TRY(read_zip_entry(archive, image, kZipSheetLimit));
    // The pet is named after the zip file, as if it were the image itself.
    std::filesystem::path named = path;
    // The image lends only its extension: "cats.zip" holding "art/run.GIF" becomes "cats.GIF". The
    // dot is there because the filter keeps names by extension.
    named.replace_extension(std::string(image.name.substr(image.name.rfind('.'))));
    return convert_animation(guess_pet_name(named), std::move(bytes));
}

}  // namespace library

// Writes small valid inputs for the import fuzz targets, one subfolder per
// target inside the folder it is given, so a short fuzzing run starts from
// real archives and animations.
#include <filesystem>
#include <fstream>

#include "import/image_builders.h"
#include "import/zip_builder.h"

namespace fs = std::filesystem;

// Builds one GIF and one WebP in memory, saves each as an animation seed, then packs the same
// bytes into three archives for the zip target. The two subfolders are created first, because an
// ofstream does not create missing folders. Binary mode keeps newline translation from altering
// the bytes.
static void save(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path zips = fs::path(argv[1]) / "fuzz_import_zip";
    const fs::path animations = fs::path(argv[1]) / "fuzz_import_animation";
    fs::create_directories(zips);
    fs::create_directories(animations);

    const std::vector<testimg::Colour> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    testimg::GifFrame a = testimg::filled(1, 1, 3, 2, 1), b = testimg::filled(0, 0, 2, 4, 2);
    b.disposal = DISPOSE_PREVIOUS;
    b.transparent = 0;
    b.interlace = true;
    const std::string gif = testimg::make_gif(6, 5, palette, {a, b, testimg::filled(2, 2, 1, 1, 1, 0)});
    image::Rgba p = testimg::blank(4, 4), q = testimg::blank(4, 4);
    testimg::put(p, 1, 1, {255, 0, 0, 255});
    testimg::put(q, 2, 3, {0, 0, 255, 100});
    const std::string webp = testimg::make_webp({{p, 30}, {q, 50}});
    save(animations / "gif", "\x01" + gif);
    // The byte is built as a counted string, because a "\0" literal would convert to an empty
    // string and add nothing. The GIF seed starts with 1 and the WebP seed with 0, ahead of the
    // encoded data.
    save(animations / "webp", std::string(1, '\0') + webp);

    const std::string manifest = R"({"id":"seed","displayName":"Seed","spritesheetPath":"art/sheet.gif"})";
    // The manifest's art/sheet.gif is relative to pack/ and so names the third entry, which is
    // stored while the manifest is deflated.
    save(zips / "manifest", testzip::build({{.name = "pack/"},
                                            {.name = "pack/pet.json", .data = manifest},
                                            {.name = "pack/art/sheet.gif", .data = gif, .method = 0}}));
    save(zips / "image", testzip::build({{.name = "x.webp", .data = webp}, {.name = "__MACOSX/._x.webp", .data = "x"}}));
    save(zips / "zip64", testzip::build({{.name = "a\\b.gif", .data = gif}}, {.zip64 = true}));
    return 0;
}

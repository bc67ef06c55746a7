// Writes starting inputs for the library's and the decoders' fuzz targets:
// <folder>/fuzz_manifest, <folder>/fuzz_analysis and <folder>/fuzz_image.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/builders.h"
#include "library/analysis.h"

namespace fs = std::filesystem;
using namespace image::testing;

namespace {

// Creates missing parent folders and replaces a file of the same name, so seeds can be written
// again into the same place. Binary mode keeps image bytes unchanged.
void put_file(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const fs::path root = argv[1];

    const std::vector<std::string> manifests = {
        R"({"id":"cat","displayName":"Cat","description":"A cat","spritesheetPath":"spritesheet.png","spriteVersionNumber":2,"kind":"feline"})",
        R"({"displayName":"Café \u202e au lait","purrlocke":{"runFacing":"left"}})",
        R"({"id":7,"glimmox":{"animation":{"cellWidth":10,"cellHeight":12,"columns":2,"frames":3,"delays":[100,90,80],"faces":{"left":null},"pixelated":true}}})",
        R"(["cat","Cat","d","./art/../x.png",1,null,[[1,2,3,1,[5]],"right"]])",
        R"({"id":"a","spritesheetPath":"C:\\x.png","other":{"deep":[[[[{}]]]]}})",
    };
    for (std::size_t i = 0; i < manifests.size(); ++i)
        put_file(root / "fuzz_manifest", "seed" + std::to_string(i), manifests[i]);

    library::Analysis a{2u, "123-456", 2, std::string(64, 'a'), {{6, 200, 12, 40, 150}, {8, 208, 0, 0, 192}},
                        library::RunFacing{library::Facing::Right, library::Facing::Left, 1}};
    put_file(root / "fuzz_analysis", "seed0", library::write_analysis(a));
    // Clears both optional fields, so the second seed leads the reader down the path without them.
    a.run.reset();
    a.analysis.reset();
    put_file(root / "fuzz_analysis", "seed1", library::write_analysis(a));

    image::Rgba p = solid(16, 9, 0);
    // Draws a diagonal that starts again at the top after nine rows, with alpha forced to 255. The
    // unsigned product may wrap: for i = 15 it keeps 0x02030400, which becomes 0x020304FF.
    for (std::uint32_t i = 0; i < 16; ++i) put(p, i, i % 9, 0x10203040u * (i + 1) | 0xFF);
    const fs::path img = root / "fuzz_image";
    put_file(img, "rgba.png", png(p));
    put_file(img, "grey.png", png_of_kind(p, PngKind::Grey8));
    put_file(img, "deep.png", png_of_kind(p, PngKind::Rgb16Interlaced));
    put_file(img, "palette.png", png_of_kind(p, PngKind::PaletteTrns));
    put_file(img, "still.webp", webp(p));
    put_file(img, "anim.webp", animated_webp({p, solid(16, 9, 0xFF0000FF)}));
    // The index list must match the frame's area, here 4 × 3 = 12 and below 8 × 8 = 64, and each
    // index must fall within the three colours given to gif.
    GifFrame f{2, 1, 4, 3, {0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1}, 0};
    GifFrame g{0, 0, 8, 8, std::vector<std::uint8_t>(64, 1), -1, 10, true};
    put_file(img, "frames.gif", gif(8, 8, {0, 0xFF0000, 0x00FF00}, {f, g}));
    return 0;
}

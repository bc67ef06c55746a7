// pet.json reader: any bytes give a manifest or a sentence; a manifest
// written back in the fresh form reads as the same pet.
#include <cstdint>
#include <string_view>

#include "library/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = library::parse_manifest(text);
    if (!parsed.ok()) {
        if (parsed.error().message.empty()) __builtin_trap();
        return 0;
    }
    const library::PetManifest& m = *parsed;
    if (m.id.empty() || m.id.size() > 68 || m.display_name.empty()) __builtin_trap();
    std::string fresh = library::write_fresh_manifest(m, library::SheetFormat::Png, m.sprite_version.value_or(1));
    auto again = library::parse_manifest(fresh);
    if (!again.ok()) __builtin_trap();
    if (again->id != m.id || again->display_name != m.display_name || again->description != m.description ||
        again->kind != m.kind || again->animation != m.animation || again->run_facing != m.run_facing)
        __builtin_trap();
    return 0;
}

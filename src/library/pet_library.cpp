#include "library/pet_library.h"

#include <algorithm>
#include <cstdlib>

namespace library {

std::string_view content_type(SheetFormat format) {
    switch (format) {
        case SheetFormat::Webp: return "image/webp";
        case SheetFormat::Png: return "image/png";
        case SheetFormat::Gif: return "image/gif";
    }
    return "image/png";
}

std::optional<fs::path> default_codex_dir() { return std::nullopt; }
std::string sheet_url(std::string_view key, std::string_view hash) {
    return std::string(kSchemeBase) + "/sheet/" + std::string(key) + "?v=" + std::string(hash.substr(0, 8));
}
std::string thumb_url(std::string_view key, std::string_view hash) {
    return std::string(kSchemeBase) + "/thumb/" + std::string(key) + "?v=" + std::string(hash.substr(0, 8));
}

const LibraryPet* find_pet(const PetLibrary& library, std::string_view key) {
    auto it = library.pets.find(key);
    return it == library.pets.end() ? nullptr : &it->second;
}

void insert_pet(PetLibrary& library, LibraryPet pet) {
    std::string key = pet.view.key;
    library.pets.insert_or_assign(std::move(key), std::move(pet));
    ++library.revision;
}

bool forget_pet(PetLibrary& library, std::string_view key) {
    auto it = library.pets.find(key);
    if (it == library.pets.end()) return false;
    library.pets.erase(it);
    ++library.revision;
    return true;
}

bool compare_pet_records(const PetView&, const PetView&) { return false; }
std::vector<PetView> library_snapshot(const PetLibrary&) { return {}; }
void write_pet_view(std::string&, const PetView&) {}
std::string write_pet_view(const PetView&) { return "{}"; }
std::string write_pet_list(const std::vector<PetView>&) { return "[]"; }
std::string library_changed_payload(const std::vector<PetView>& views) { return write_pet_list(views); }
std::string_view facing_word(Facing facing) { return facing == Facing::Left ? "left" : "right"; }
std::string_view source_word(PetSource source) { return source == PetSource::Codex ? "codex" : "library"; }
ScanResult scan_folders(const LibraryFolders&, const std::vector<std::string>&) { return {}; }
void scan_library(std::mutex&, PetLibrary&, const std::vector<std::string>&) {}
void scan_library(PetLibrary&, const std::vector<std::string>&) {}

}  // namespace library

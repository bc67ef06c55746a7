// The starter pets drawn at build time must pass the library's own checks:
// a version 2 sheet, every row with all eight frames, and run rows whose
// figures face the way their labels say.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/loader.h"

namespace fs = std::filesystem;

namespace {

class StarterPet : public ::testing::TestWithParam<const char*> {};

TEST_P(StarterPet, PassesTheLibraryChecks) {
    fs::path source = fs::path(STARTERS_DIR) / GetParam();
    fs::path folder = fs::path(::testing::TempDir()) / "starters" / GetParam();
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"pet.json", "spritesheet.png"}) fs::copy_file(source / name, folder / name);

    auto pet = library::load_pet_folder(folder, library::pet_private_dir(folder), std::string("l_") + GetParam(),
                                        library::PetSource::Library);
    ASSERT_TRUE(pet.ok()) << pet.error().message;

    const library::PetView& view = pet->view;
    EXPECT_EQ(view.version, 2);
    ASSERT_EQ(view.rows.size(), 11u);
    for (std::size_t row = 0; row < view.rows.size(); ++row) EXPECT_EQ(view.rows[row].frames, 8u) << "row " << row;

    ASSERT_TRUE(view.run_facing.has_value()) << "run facing was not detected";
    EXPECT_EQ(view.run_facing->row1, library::Facing::Right);
    EXPECT_EQ(view.run_facing->row2, library::Facing::Left);
    EXPECT_EQ(view.run_facing->base, 1);
}

INSTANTIATE_TEST_SUITE_P(BothStarters, StarterPet, ::testing::Values("mochi", "pebble"));

}  // namespace

// The pet fixture with two pets out (same pet twice) and channels for both.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "persist/store.h"
#include "state/broadcast.h"
#include "support/eventually.h"
#include "windows/pet.h"
#include "windows/pet_fixture.h"

namespace menu::testing {

struct MenuFixture : windows::testing::PetFixture {
    std::uint32_t first = 0, second = 0;

    void SetUp() override {
        PetFixture::SetUp();
        open_manager();
        for (const char* id : {"0000aaaa", "0000bbbb"}) {
            state::Instance i;
            i.id = id;
            i.pet_key = "l_cat";
            ASSERT_TRUE(windows::create_pet_window(shell, i).ok());
        }
        first = shell.open_channel("pet-0000aaaa");
        second = shell.open_channel("pet-0000bbbb");
        state::set_pet_channel(*app, "pet-0000aaaa", shell.channel_from_arg("pet-0000aaaa", shell::MemoryShell::channel_arg(first)));
        state::set_pet_channel(*app, "pet-0000bbbb", shell.channel_from_arg("pet-0000bbbb", shell::MemoryShell::channel_arg(second)));
        shell.clear_records();
    }

    std::string file(const std::filesystem::path& path) {
        persist::wait_for_saver();
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> texts(std::uint32_t channel) { return shell.channel_texts(channel); }
};

}  // namespace menu::testing

// The first launch with the real starter pets: the start imports both from
// the resource folder and brings the first out only when no saved pet came
// back.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/manager/starters.h"
#include "events/services.h"
#include "lib/start.h"
#include "startup/app_fixture.h"

namespace {

using namespace startup_testing;

struct FirstLaunchCase {
    const char* name;
    bool saved_pet;
    // Keys expected from the bring-out service, in call order; empty when a saved pet came back.
    std::vector<std::string> brought_out;
};

class FirstLaunchStarters : public ::testing::TestWithParam<FirstLaunchCase> {};

TEST_P(FirstLaunchStarters, ImportsBothAndBringsOutTheFirstOnlyWhenNothingWasKept) {
    const FirstLaunchCase& c = GetParam();
    AppFixture f;
    f.shell->manage(std::make_shared<events::DesktopServices>());
    // Set without the lock, which is fine because no other thread exists: the spawn below runs
    // bodies inline. The import then works on a folder inside the fixture.
    f.app->library.unguarded().folders.library_dir = f.shell->folders().data / "pets";
    // The starters are copied to the shell's resource folder, where the import looks for them.
    fs::copy(fs::path(STARTERS_DIR), f.shell->folders().resources / "starters", fs::copy_options::recursive);
    if (c.saved_pet) {
        f.add_pet("l_cat");
        testing_support::put(f.app->paths.instances, state::instance_list_pretty({instance("0000000a", "l_cat")}));
    }

    std::vector<std::string> brought_out;
    app::StartServices s;
    s.save_settings = [](const fs::path&, const settings::Settings&) {};
    s.register_hotkey = [](hotkey::HotkeySlot, bool) {};
    s.create_tray = [] { return true; };
    s.spawn = [](const std::string& name, const std::string&, std::function<void()> body) {
        if (name.empty()) body();  // the long-lived loops are left out
    };
    s.build_capture_window = [] {};
    s.open_manager_window = [] {};
    // Puts the saved pet in the fixture's table without a real window, so the start counts it as
    // back.
    s.create_pet_window = [&f](state::Instance i) -> base::Status {
        f.put_out(i);
        return {};
    };
    // The real import runs here, while the services around it are reduced to stubs.
    s.install_starters = [&f] { return commands::manager::install_starters(*f.shell); };
    s.bring_pet_out = [&](const std::string& key) -> base::Status {
        brought_out.push_back(key);
        return {};
    };
    s.sleep = [](std::chrono::milliseconds) {};

    app::Lifecycle life;
    life.set_flags({.first_launch = true});
    app::start_app(*f.shell, s, life);

    std::vector<std::string> keys;
    for (const auto& [key, pet] : f.app->library.lock()->pets) keys.push_back(key);
    std::vector<std::string> expected = {"l_mochi", "l_pebble"};
    // The keys are expected in sorted order, so l_cat goes before l_mochi and l_pebble. Both
    // starters are imported in either case; a kept pet only stops the first from being brought
    // out.
    if (c.saved_pet) expected.insert(expected.begin(), "l_cat");
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(brought_out, c.brought_out);
    // The import ran inline, so its running flag must be lowered again by now.
    EXPECT_FALSE(f.app->starter_import_running.load());
}

INSTANTIATE_TEST_SUITE_P(Launches, FirstLaunchStarters,
                         ::testing::Values(FirstLaunchCase{"Fresh", false, {"l_mochi"}},
                                           FirstLaunchCase{"KeptSavedPets", true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

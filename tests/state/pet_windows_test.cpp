/*
 * Checks how pet windows are shown and hidden together. The fixture opens windows in an in-memory
 * shell, which records the operations asked of it, and the tests read these back sorted. They also
 * look at the cursor wake flag, which showing sets and hiding leaves alone.
 */
#include "state/pet_windows.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "shell/memory_shell.h"

namespace {

class PetWindowsVisible : public ::testing::Test {
protected:
    void open(const std::string& label) {
        shell::WindowOptions o;
        o.label = label;
        o.page = "pet.html";
        ASSERT_TRUE(shell.create_window(o).ok());
    }
    // The show and hide operations asked so far, as "op window".
    std::vector<std::string> visibility_ops() {
        std::vector<std::string> out;
        for (const auto& op : shell.window_ops())
            if (op.op == "show_window" || op.op == "hide_window") out.push_back(op.op + " " + op.window);
        // Sorted so that the tests do not depend on the order in which windows are visited.
        std::sort(out.begin(), out.end());
        return out;
    }
    shell::MemoryShell shell;
    state::AppState app{state::DataPaths::in("/tmp/unused")};
};

TEST_F(PetWindowsVisible, HidesOnlyPetWindowsInOneMainThreadTask) {
    open("manager");
    open("pet-1");
    open("pet-2");
    open("petless");
    // Queued mode holds main-thread tasks until drain_main(), which returns how many it ran: one
    // for both pet windows. "petless" stays untouched because it lacks the hyphen of the "pet-"
    // prefix.
    shell.set_main_thread_mode(shell::MainThread::Queued);
    state::set_pet_windows_visible(shell, app, false);
    EXPECT_TRUE(visibility_ops().empty());  // nothing happens off the main thread
    EXPECT_EQ(shell.drain_main(), 1u);
    EXPECT_EQ(visibility_ops(), (std::vector<std::string>{"hide_window pet-1", "hide_window pet-2"}));
    EXPECT_FALSE(app.cursor_wake.pending());
}

TEST_F(PetWindowsVisible, ShowingWakesTheCursorWatcher) {
    open("pet-1");
    state::set_pet_windows_visible(shell, app, true);
    EXPECT_EQ(visibility_ops(), (std::vector<std::string>{"show_window pet-1"}));
    EXPECT_TRUE(app.cursor_wake.pending());
}

TEST_F(PetWindowsVisible, HidingWithNoPetWindowsDoesNothing) {
    shell.set_main_thread_mode(shell::MainThread::Queued);
    state::set_pet_windows_visible(shell, app, false);
    // With no window to change, not even an empty task is queued.
    EXPECT_EQ(shell.drain_main(), 0u);
    EXPECT_FALSE(app.cursor_wake.pending());
}

}  // namespace

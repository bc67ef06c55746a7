/*
 * Collects the pet labels on the calling thread and queues nothing when there are none. The queued
 * task owns the labels but refers to the shell, which must outlive it.
 */
#include "state/pet_windows.h"

#include <string>
#include <vector>

namespace state {

void set_pet_windows_visible(shell::Shell& shell, AppState& app, bool visible) {
    std::vector<std::string> pets;
    for (auto& label : shell.window_labels())
        if (label.rfind("pet-", 0) == 0) pets.push_back(std::move(label));
    if (!pets.empty()) {
        shell.run_on_main([&shell, pets = std::move(pets), visible] {
            for (const auto& label : pets) {
                if (visible)
                    shell.show_window(label);
                else
                    shell.hide_window(label);
            }
        });
    }
    if (visible) wake_cursor_watcher(app);
}

}  // namespace state

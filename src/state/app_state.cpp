#include "state/app_state.h"

namespace state {

DataPaths DataPaths::in(const std::filesystem::path& folder) {
    return {folder / "settings.json", folder / "instances.json", folder / "care.json", folder / "game.json",
            folder / "buddy.json",    folder / "notes.json",     folder / "run.json"};
}

std::vector<std::filesystem::path> DataPaths::all() const { return {settings, instances, care, game, buddy, notes, run}; }

std::vector<Instance> snapshot_instances(AppState& state) {
    std::vector<Instance> list;
    {
        auto table = state.instances.lock();
        list.reserve(table->size());
        for (const auto& [label, window] : *table) list.push_back(window.instance);
        sort_by_id(list);
    }
    return list;
}

}  // namespace state

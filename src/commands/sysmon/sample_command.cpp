/*
 * Answers with one system reading as JSON, or null while the monitor is off. Readings share one
 * sampler kept in app.sampler, whose lock is held for the whole reading, so they run one at a
 * time.
 */
#include "commands/sysmon/sample_command.h"

#include "base/log.h"

namespace commands::sysmon_cmd {

std::optional<sysmon::SysmonSample> sysmon_sample_job(
    state::AppState& app, bool processes,
    const std::function<std::shared_ptr<sysmon::SysmonSampler>()>& create_sampler) {
    auto slot = app.sampler.lock();
    // The flag is read with the slot locked. Switching off frees the sampler only at the next
    // call, and a later reading then creates a new one.
    if (!app.sysmon_enabled.load()) {
        slot->reset();
        return std::nullopt;
    }
    if (!*slot) *slot = create_sampler();
    return sysmon::sample_system(**slot, processes);
}

Answer sysmon_sample(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    // The job's slot lock is released by unwinding before the handler runs, so the handler can
    // lock the slot again.
    try {
        auto sample = sysmon_sample_job(app, context.args.boolean("processes"), [] {
            return std::shared_ptr<sysmon::SysmonSampler>(sysmon::create_sampler());
        });
        if (!sample) return json::Value(nullptr);
        return sysmon::sample_to_json(*sample);
    } catch (const std::exception& e) {
        // The sampler may be half-way through a refresh: start afresh next time.
        app.sampler.lock()->reset();
        LOG_ERROR("purrlocke_lib::sysmon", "system reading failed: {}", e.what());
        return base::fail("The system reading failed.");
    }
}

}  // namespace commands::sysmon_cmd

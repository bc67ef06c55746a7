// The System tab's reading: one system sample, or null while the monitor
// is off.
#pragma once

#include <optional>

#include "commands/command.h"
#include "state/app_state.h"
#include "sysmon/sampler.h"

namespace commands::sysmon_cmd {

// With the sampler slot locked: null (and no sampler) while the monitor is
// off; otherwise a sample, creating the sampler on first use.
std::optional<sysmon::SysmonSample> sysmon_sample_job(
    state::AppState& app, bool processes,
    const std::function<std::shared_ptr<sysmon::SysmonSampler>()>& create_sampler);

// `sysmon_sample` {processes}: runs as a blocking job.
Answer sysmon_sample(CommandContext& context);

}  // namespace commands::sysmon_cmd

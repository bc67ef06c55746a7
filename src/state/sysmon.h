// The system monitor's parts of the application state.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace sysmon {
class SysmonSampler;  // defined by the system monitor
}

namespace state {

// The sampler slot: empty until the monitor first needs a sampler.
using SamplerSlot = std::shared_ptr<sysmon::SysmonSampler>;

// Wakes the sysmon thread; `release` asks it to drop its sampler unless the
// tray line still needs it.
struct SysmonWake {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    bool release = false;

    void wake(bool release_request) {
        {
            std::lock_guard lock(mutex);
            woken = true;
            if (release_request) release = true;
        }
        cv.notify_all();
    }
};

}  // namespace state

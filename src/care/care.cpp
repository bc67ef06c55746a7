#include "care/care.h"

#include <chrono>
#include <thread>

namespace care {

// Seam (care): the needs' rates come with the care subsystem, which
// replaces this body. Until then time leaves the needs as they are.
void step_needs(state::Needs&, double, NeedsMode, settings::CarePace) {}

// Seam (care): the passes that age needs and run the idle game come with the
// care subsystem, which replaces this body. Until then the thread only keeps
// its 15 s rhythm.
void run_care_loop(shell::Shell&) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(15));
}

}  // namespace care

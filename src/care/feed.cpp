#include "care/feed.h"

#include "base/log.h"

namespace care {

// Seam (care): the care rules come with care, which replaces this body.
// Until then feeding or playing from a menu only leaves a log line.
void care_feed_or_play(shell::Shell&, const std::string& instance_id, const std::string& pet_key, std::uint8_t food) {
    LOG_INFO("purrlocke_lib::care", "feeding {} ({}) with {} is not available yet", instance_id, pet_key, food);
}

}  // namespace care

#include "game/random.h"

namespace game {

std::uint64_t splitmix64(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t next_random(std::uint64_t salt, std::uint64_t& rolls) {
    rolls += 1;
    return splitmix64(splitmix64(rolls) ^ salt);
}

double unit_interval(std::uint64_t r) { return static_cast<double>(r >> 11) * 0x1.0p-53; }

std::size_t pick_index(std::span<const double> weights, double u) {
    double total = 0;
    for (double w : weights) total += w;
    double t = total * u;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > t) return i;
        t -= weights[i];
    }
    for (std::size_t i = weights.size(); i-- > 0;) {
        if (weights[i] > 0) return i;
    }
    return 0;
}

}  // namespace game

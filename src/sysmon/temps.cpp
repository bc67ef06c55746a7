// Temperature sensors: plausible readings, grouped by the words of their
// labels, hottest first.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sysmon/sampler.h"

namespace sysmon {
namespace {

// Both bounds are inclusive: 5.0 and 130.0 are kept, 4.9 is dropped.
constexpr float kLowest = 5.0f;
constexpr float kHighest = 130.0f;

bool unicode_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Lower-cased (ASCII only) words of a label, split at Unicode white space.
std::vector<std::string> words_of(std::string_view lower) {
    std::vector<std::string> words;
    std::string word;
    std::size_t i = 0;
    while (i < lower.size()) {
        auto b = static_cast<unsigned char>(lower[i]);
        // The lead byte's top bits give the sequence length: 110 means two bytes, 1110 three,
        // 11110 four. Anything else counts as one byte, so the loop moves on even through
        // malformed text. For example, C2 A0 decodes to (2 << 6) | 0x20 = 0xA0, a no-break space,
        // and ends the word.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken as a single byte, which keeps the
        // reads at i + 1 and beyond inside the view.
        if (i + len > lower.size()) len = 1;
        std::uint32_t c = b;
        if (len == 2) c = ((b & 0x1Fu) << 6) | (lower[i + 1] & 0x3F);
        if (len == 3) c = ((b & 0x0Fu) << 12) | ((lower[i + 1] & 0x3Fu) << 6) | (lower[i + 2] & 0x3F);
        if (len == 4) c = 0x10000;  // no space up there
        if (unicode_space(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(lower.substr(i, len));
        }
        i += len;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Needs a whole word to match: "cpu" matches in "cpu die" but not in "cpu_thermal", which is left
// to the prefix test.
bool word_is(const std::vector<std::string>& words, std::initializer_list<std::string_view> literals) {
    for (const std::string& w : words)
        for (std::string_view l : literals)
            if (w == l) return true;
    return false;
}

bool word_starts(const std::vector<std::string>& words, std::initializer_list<std::string_view> literals) {
    for (const std::string& w : words)
        for (std::string_view l : literals)
            if (std::string_view(w).substr(0, l.size()) == l) return true;
    return false;
}

std::int32_t total_order_key(float f) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof f);
    // Maps the float's bits to an integer that sorts in numeric order. Non-negative values keep
    // their bits; for negative ones every bit but the sign is flipped, so a larger magnitude sorts
    // lower: -1.0 becomes 0xC07FFFFF and -2.0 becomes 0xBFFFFFFF, which is smaller as a signed
    // number.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::optional<TemperatureSummary> summary(const std::vector<float>& temps) {
    // An empty group has no summary; going on would read front() of an empty vector and divide by
    // zero.
    if (temps.empty()) return std::nullopt;
    TemperatureSummary s;
    float sum = 0.0f;
    s.max = temps.front();
    for (float t : temps) {
        sum += t;
        s.max = std::max(s.max, t);
    }
    s.count = static_cast<std::uint32_t>(temps.size());
    s.avg = sum / static_cast<float>(s.count);
    return s;
}

}  // namespace

SensorGroup classify_label(std::string_view label) {
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto words = words_of(lower);
    // The first match wins, so the order of these tests is part of the result. "CPU SoC" becomes
    // Cpu because "cpu" is tested before "soc", and a "tcal" word drops the sensor whatever else
    // its label says.
    if (word_starts(words, {"tcal"})) return SensorGroup::Dropped;
    if (word_is(words, {"battery"})) return SensorGroup::Battery;
    // The phrase spans two words, so it is looked for in the whole label and not in the split
    // words.
    if (lower.find("gas gauge") != std::string::npos) return SensorGroup::Battery;
    if (word_is(words, {"nand", "ssd"})) return SensorGroup::Ssd;
    if (word_starts(words, {"nvme", "drivetemp"})) return SensorGroup::Ssd;
    if (word_starts(words, {"gpu", "amdgpu", "radeon", "nouveau"})) return SensorGroup::Gpu;
    if (word_starts(words, {"pacc", "eacc"})) return SensorGroup::Cpu;
    if (word_is(words, {"peci", "cpu"})) return SensorGroup::Cpu;
    if (word_starts(words, {"coretemp", "k10temp", "zenpower", "cpu_thermal", "x86_pkg_temp"})) return SensorGroup::Cpu;
    if (word_starts(words, {"tdie"})) return SensorGroup::Chip;
    if (word_is(words, {"soc", "ane", "isp"})) return SensorGroup::Chip;
    if (word_starts(words, {"tdev", "acpitz", "pch_", "iwlwifi"})) return SensorGroup::Board;
    return SensorGroup::Other;
}

ThermalReading summarise_temperatures(const std::vector<SensorReading>& readings) {
    struct Kept {
        SensorReading reading;
        SensorGroup group;
    };
    std::vector<Kept> kept;
    for (const SensorReading& r : readings) {
        // NaN compares false against both bounds and would pass them, hence the separate finite
        // test.
        if (!std::isfinite(r.celsius) || r.celsius < kLowest || r.celsius > kHighest) continue;
        SensorGroup g = classify_label(r.label);
        if (g == SensorGroup::Dropped) continue;
        kept.push_back({r, g});
    }
    // Equal temperatures are ordered by label, and full ties keep their list order. The code below
    // relies on this sort: the front of a group is its hottest reading, and the front of the whole
    // list is the hottest of all.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        auto ka = total_order_key(a.reading.celsius), kb = total_order_key(b.reading.celsius);
        if (ka != kb) return ka > kb;
        return a.reading.label < b.reading.label;
    });

    ThermalReading out;
    auto group_temps = [&](SensorGroup g) {
        std::vector<float> temps;
        for (const Kept& k : kept)
            if (k.group == g) temps.push_back(k.reading.celsius);
        return temps;
    };
    out.chip = summary(group_temps(SensorGroup::Chip));
    out.cpu = summary(group_temps(SensorGroup::Cpu));
    out.gpu = summary(group_temps(SensorGroup::Gpu));
    out.board = summary(group_temps(SensorGroup::Board));
    if (auto t = group_temps(SensorGroup::Ssd); !t.empty()) out.ssd = t.front();
    if (auto t = group_temps(SensorGroup::Battery); !t.empty()) out.battery = t.front();
    if (!kept.empty()) out.hottest = kept.front().reading;
    // Moves the readings out of the kept list, so it has to come after the groups and the hottest
    // reading have been taken from it.
    for (Kept& k : kept) out.sensors.push_back(std::move(k.reading));
    return out;
}

ThermalReading read_temperatures(std::vector<Sensor>& sensors) {
    std::vector<SensorReading> readings;
    readings.reserve(sensors.size());
    for (Sensor& s : sensors) {
        SystemReader::refresh_sensor(s);
        readings.push_back({s.label, s.celsius});
    }
    return summarise_temperatures(readings);
}

// Falls back from the chip average to the processor average to the single hottest reading. With
// chip readings of 50 and 54 and a processor at 70, the headline is 52.
std::optional<float> headline_temperature(const ThermalReading& t) {
    if (t.chip) return t.chip->avg;
    if (t.cpu) return t.cpu->avg;
    if (t.hottest) return t.hottest->celsius;
    return std::nullopt;
}

}  // namespace sysmon

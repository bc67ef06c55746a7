// The volumes with their free space, and the network traffic with the
// busiest connected interface.
#include <algorithm>
#include <array>
#include <charconv>

#include "base/utf8.h"
#include "sysmon/sampler.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;

constexpr Duration kVolumeCacheLife = 30s;

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The four octets of a dotted IPv4 address; none when it isn't one.
std::optional<std::array<unsigned, 4>> octets(std::string_view text) {
    std::array<unsigned, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // Signs, leading spaces and numbers too large for the type fail in from_chars; 256 parses
        // and is turned away by the range test.
        if (ec != std::errc() || p == text.data() || v > 255) return std::nullopt;
        out[i] = v;
        text.remove_prefix(static_cast<std::size_t>(p - text.data()));
        if (i < 3) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Text left after the fourth number makes the address invalid: "1.2.3.4.5" still holds ".5"
    // here.
    if (!text.empty()) return std::nullopt;
    return out;
}

bool usable_address(std::string_view address) {
    auto o = octets(address);
    if (!o) return false;
    if ((*o)[0] == 0 && (*o)[1] == 0 && (*o)[2] == 0 && (*o)[3] == 0) return false;
    if ((*o)[0] == 169 && (*o)[1] == 254) return false;
    return (*o)[0] != 127;
}

}  // namespace

VolumeInfo disk_display_name(const DiskEntry& disk) {
    VolumeInfo v;
    std::string mount = base::utf8_lossy(disk.mount);
    // The trimmed copy serves the shown name and the startup test, while the mount field keeps its
    // trailing slashes. A lone "/" is never trimmed away, so the root still compares equal below.
    std::string trimmed = mount;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::string label = base::utf8_lossy(disk.label);
    if (label.empty()) label = "Local Disk";
    v.name = label + " (" + trimmed + ")";
    v.mount = mount;
    v.total = disk.total;
    v.available = std::min(disk.free, disk.total);
    v.startup = trimmed == "/";
    return v;
}

std::vector<VolumeInfo> collect_volumes(SysmonSampler& s, Instant now) {
    // The list is rebuilt once it is 30 seconds old, so the free space shown can lag by nearly
    // that much. A build time after now counts as age zero and keeps the cache.
    if (!s.volume_cache || !(elapsed_between(s.volume_cache->built, now) < kVolumeCacheLife)) {
        std::vector<VolumeInfo> list;
        for (const DiskEntry& d : s.reader.disks()) {
            if (d.read_only || d.total == 0) continue;
            list.push_back(disk_display_name(d));
        }
        std::stable_sort(list.begin(), list.end(), [](const VolumeInfo& a, const VolumeInfo& b) {
            if (a.startup != b.startup) return a.startup;
            return a.name < b.name;  // bytes, a prefix first
        });
        std::vector<VolumeInfo> kept;
        for (VolumeInfo& v : list) {
            // Only neighbours are compared, which relies on the sort above; the first of two
            // adjacent entries with the same mount stays.
            if (!kept.empty() && kept.back().mount == v.mount) continue;
            kept.push_back(std::move(v));
        }
        s.volume_cache = VolumeCache{std::move(kept), now};
    }
    return s.volume_cache->volumes;
}

bool excluded_interface(std::string_view name) {
    static const std::array<std::string_view, 21> kWords = {
        "loopback", "pseudo",  "vethernet", "virtual", "vmware",  "virtualbox", "hyper-v",
        "bluetooth", "isatap", "teredo",    "6to4",    "tailscale", "wireguard", "zerotier",
        "openvpn",  "vpn",     "tap-",      "npcap",   "docker",  "wsl",        "*"};
    // The words are matched anywhere in the lower-cased name, so "docker0" is excluded by
    // "docker".
    const std::string lower = ascii_lower(name);
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

std::optional<ChosenInterface> choose_interface(const std::vector<const InterfaceEntry*>& counted) {
    const InterfaceEntry* best = nullptr;
    std::uint64_t best_traffic = 0;
    for (const InterfaceEntry* e : counted) {
        if (e->ipv4.empty() || !usable_address(e->ipv4.front())) continue;  // only the first address counts
        const std::uint64_t traffic = e->rx_bytes + e->tx_bytes;
        // Ranks by the bytes counted in both directions, not by the current rate. A tie goes to
        // the name that sorts first, so the choice doesn't depend on list order: eth0 wins over
        // wlan0 at equal traffic.
        if (!best || traffic > best_traffic || (traffic == best_traffic && e->name < best->name)) {
            best = e;
            best_traffic = traffic;
        }
    }
    if (!best) return std::nullopt;
    return ChosenInterface{best->name, best->ipv4.front()};
}

NetworkActivity sample_network(SysmonSampler& s, Instant now) {
    // The elapsed time must be taken before the baseline moves to now, or the window would be zero
    // and no rate would be given.
    const double elapsed = elapsed_seconds(s.network_baseline, now);
    s.reader.refresh_network();
    s.network_baseline = now;

    std::vector<const InterfaceEntry*> counted;
    std::uint64_t rx = 0, tx = 0, pin = 0, pout = 0;
    NetworkActivity n;
    for (const auto& [name, e] : s.reader.interfaces()) {
        if (excluded_interface(name)) continue;
        counted.push_back(&e);
        // A counter that went down, as after a reset, counts as no growth instead of wrapping: 100
        // now against 900 before gives 0.
        auto grown = [](std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : 0; };
        rx += grown(e.rx_bytes, e.rx_bytes_before);
        tx += grown(e.tx_bytes, e.tx_bytes_before);
        pin += grown(e.rx_packets, e.rx_packets_before);
        pout += grown(e.tx_packets, e.tx_packets_before);
        n.rx_total += e.rx_bytes;
        n.tx_total += e.tx_bytes;
    }
    // Outside the window the rates keep their initial values, while the totals are filled in
    // regardless. Inside it, 3000 bytes over 1.5 seconds give 2000 per second.
    if (rate_window(elapsed)) {
        n.rx_rate = per_second(rx, elapsed);
        n.tx_rate = per_second(tx, elapsed);
        n.packets_in = static_cast<float>(per_second(pin, elapsed));
        n.packets_out = static_cast<float>(per_second(pout, elapsed));
    }
    // The choice only supplies the name and address. Interfaces without a usable address have
    // already been added to the rates and totals.
    if (auto chosen = choose_interface(counted)) {
        n.interface_name = chosen->name;
        n.ipv4 = chosen->ipv4;
    }
    return n;
}

}  // namespace sysmon

/*
 * Checks which network interfaces and volumes the system monitor counts, how it names and orders
 * them, and how totals and rates come from them. The pure helpers are called on tables of cases.
 * The other tests write fixture files and read them through a SystemReader or a whole sampler.
 * Where rates matter, the files are changed between making the sampler and taking the sample, so
 * the change falls inside the measured window.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;

// The excluded names mix Windows and Linux forms and letter cases. Several contain "Ethernet", so
// that word alone must not make an interface count.
TEST(Interfaces, VirtualAndTunnelNamesAreNotCounted) {
    for (const char* name : {"Ethernet", "Ethernet 2", "Wi-Fi", "eth0", "wlp2s0", "enp0s31f6"})
        EXPECT_FALSE(excluded_interface(name)) << name;
    for (const char* name : {"vEthernet (Default Switch)", "vEthernet (WSL)", "Local Area Connection* 10",
                             "Loopback Pseudo-Interface 1", "Bluetooth Network Connection",
                             "VMware Network Adapter VMnet8", "VirtualBox Host-Only Ethernet Adapter",
                             "TAP-Windows Adapter V9", "Tailscale", "ZeroTier One", "OpenVPN Data Channel Offload",
                             "docker0", "tailscale0", "WIREGUARD"})
        EXPECT_TRUE(excluded_interface(name)) << name;
}

// The traffic goes into received bytes alone; sent bytes keep their default.
InterfaceEntry nic(std::string name, std::uint64_t traffic, std::vector<std::string> ipv4) {
    InterfaceEntry e;
    e.name = std::move(name);
    e.rx_bytes = traffic;
    e.ipv4 = std::move(ipv4);
    return e;
}

TEST(Interfaces, TheBusiestWithAUsableFirstAddressIsChosen) {
    struct Case {
        const char* what;
        std::vector<InterfaceEntry> nics;
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {"equal traffic: smallest name", {nic("Wi-Fi", 10, {"10.0.0.2"}), nic("Ethernet", 10, {"10.0.0.3"})},
         "Ethernet"},
        {"busiest has a link-local address", {nic("a", 99, {"169.254.1.1"}), nic("b", 1, {"10.0.0.3"})}, "b"},
        {"busiest has a loopback address", {nic("a", 99, {"127.0.0.2"}), nic("b", 1, {"10.0.0.3"})}, "b"},
        {"only the first address counts", {nic("a", 99, {"169.254.1.1", "10.0.0.9"}), nic("b", 1, {"10.1.1.1"})},
         "b"},
        {"no address", {nic("a", 99, {})}, std::nullopt},
        {"unspecified address", {nic("a", 99, {"0.0.0.0"})}, std::nullopt},
        {"none eligible", {nic("a", 99, {"127.0.0.1"}), nic("b", 1, {"169.254.0.9"})}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const InterfaceEntry*> counted;
        // The list borrows pointers into c.nics, and the chosen entry is one of them, so the case
        // must outlive both.
        for (const InterfaceEntry& e : c.nics) counted.push_back(&e);
        auto chosen = choose_interface(counted);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.chosen) << c.what;
    }
}

TEST(Network, TotalsAndRatesOverCountedHardwareInterfaces) {
    testing::Tree tree;
    testing::FakeClock clock;
    tree.basic_machine();
    // These counters are the baseline, read when the sampler is made.
    tree.net({{"eth0", 1000, 10, 100, 1},
              {"wlan0", 50, 1, 50, 1, true, "dormant"},     // not connected
              {"veth12ab", 777, 1, 777, 1, false},           // no device behind it
              {"docker0", 5, 1, 5, 1},                       // excluded by name
              {"enx001122", 1, 1, 1, 1}});
    tree.addresses = {{"eth0", "169.254.3.3"}, {"enx001122", "192.168.0.5"}, {"docker0", "172.17.0.1"}};
    auto s = create_sampler(tree.roots(), clock.clock());
    // Written before sampling, so the whole rise counts over the sampler's own 0.25 s pause, which
    // moves the fake clock. The large jump of docker0 must not show in any figure.
    tree.net({{"eth0", 1000 + 5001, 12, 100, 1}, {"docker0", 99999, 1, 5, 1}, {"enx001122", 1, 1, 1, 1}});
    NetworkActivity n = sample_system(*s, false).network;
    // eth0 has 6001 and enx001122 has 1; sent bytes are 100 + 1.
    EXPECT_EQ(n.rx_total, 6002u);
    EXPECT_EQ(n.tx_total, 101u);
    EXPECT_EQ(n.rx_rate, 20004u);  // 5001 / 0.25
    // Two more packets on eth0 in 0.25 s make 8 a second.
    EXPECT_EQ(n.packets_in, 8.0f);
    // eth0 is busier, but its address is link-local, so the other one is named.
    EXPECT_EQ(n.interface_name, "enx001122");
    EXPECT_EQ(n.ipv4, "192.168.0.5");
}

TEST(Network, MalformedLinesAreSkipped) {
    testing::Tree tree;
    tree.write("sys/class/net/eth0/device/uevent", "");
    tree.write("sys/class/net/eth0/operstate", "up\n");
    tree.write("sys/class/net/eth1/device/uevent", "");
    // eth1 has a device behind it but only three figures, so its line is dropped whole. The sent
    // bytes of eth0 are the ninth figure, 20.
    tree.write("proc/net/dev", "header\nheader\n  eth1: 1 2 3\n  eth0: 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0 0\nnocolon\n");
    SystemReader r(tree.roots());
    r.refresh_network();
    ASSERT_EQ(r.interfaces().size(), 1u);
    EXPECT_EQ(r.interfaces().at("eth0").tx_bytes, 20u);
}

// An empty label becomes "Local Disk". A trailing slash is cut from the shown name, while mount
// keeps it as given.
TEST(Volumes, NamesStartupAndOrder) {
    struct Case {
        DiskEntry disk;
        std::string name;
        bool startup;
        std::uint64_t available;
    };
    const Case cases[] = {
        {{"", "/", 100, 50, false}, "Local Disk (/)", true, 50},
        {{"Data", "/mnt/data/", 100, 50, false}, "Data (/mnt/data)", false, 50},
        {{"", "/home", 100, 500, false}, "Local Disk (/home)", false, 100},  // free above total is capped
    };
    for (const Case& c : cases) {
        VolumeInfo v = disk_display_name(c.disk);
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.mount, c.disk.mount);
        EXPECT_EQ(v.startup, c.startup) << c.name;
        EXPECT_EQ(v.available, c.available) << c.name;
    }
}

// The read-only volume and the one of size 0 are left out, and the mount listed twice appears
// once.
TEST(Volumes, ListedStartupFirstThenByNameAndCachedForThirtySeconds) {
    testing::Tree tree;
    testing::FakeClock clock;
    tree.basic_machine();
    tree.write("proc/mounts",
               "/dev/sdb1 /zeta ext4 rw 0 0\n"
               "/dev/sdc1 /alpha ext4 rw 0 0\n"
               "/dev/sda1 / ext4 rw 0 0\n"
               "/dev/sdd1 /readonly ext4 ro 0 0\n"
               "/dev/sde1 /empty ext4 rw 0 0\n"
               "/dev/sdc1 /alpha ext4 rw 0 0\n");
    tree.sizes = {{"/zeta", {10, 5}}, {"/alpha", {10, 5}}, {"/", {10, 5}}, {"/readonly", {10, 5}}, {"/empty", {0, 0}}};
    auto s = create_sampler(tree.roots(), clock.clock());
    auto names = [](const SysmonSample& sample) {
        std::vector<std::string> out;
        for (const auto& v : sample.disks.volumes) out.push_back(v.name);
        return out;
    };
    SysmonSample first = sample_system(*s, false);
    EXPECT_EQ(names(first), (std::vector<std::string>{"Local Disk (/)", "Local Disk (/alpha)", "Local Disk (/zeta)"}));

    // The size hook looks into this map at each call, so the new figure is there at once and only
    // the cache can hide it.
    tree.sizes["/"] = {10, 1};
    clock.advance(29s);
    EXPECT_EQ(sample_system(*s, false).disks.volumes[0].available, 5u);  // still the cached list
    clock.advance(1s);
    // Thirty seconds in all: using the cached list at 29 s did not extend its life.
    EXPECT_EQ(sample_system(*s, false).disks.volumes[0].available, 1u);
}

}  // namespace
}  // namespace sysmon

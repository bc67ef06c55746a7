// A fixture /proc, /sys, /etc and /dev tree and a hand-driven clock for the
// system monitor's tests.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "support/temp_dir.h"
#include "sysmon/sampler.h"

namespace sysmon::testing {

using namespace std::chrono_literals;

// A monotonic clock that moves only when told to, or when the sampler pauses.
struct FakeClock {
    Instant t = Instant{} + 1000s;
    std::int64_t wall = 1'700'000'000'000;
    std::vector<Duration> pauses;

    void advance(Duration d) {
        t += d;
        wall += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }
    SamplerClock clock() {
        SamplerClock c;
        c.now = [this] { return t; };
        c.sleep = [this](Duration d) {
            pauses.push_back(d);
            advance(d);
        };
        c.wall_ms = [this] { return wall; };
        return c;
    }
};

struct Tree {
    testing_support::TempDir dir;
    std::map<std::string, FsSize> sizes;
    std::vector<InterfaceAddress> addresses;

    void write(const std::string& path, const std::string& text) const { dir.write(path, text); }

    // /proc/stat with a whole-processor line and one line per core; each
    // entry is {busy, idle} jiffies.
    void stat(std::vector<std::pair<std::uint64_t, std::uint64_t>> cpus) const {
        std::string text;
        for (std::size_t i = 0; i < cpus.size(); ++i) {
            text += (i == 0 ? std::string("cpu ") : "cpu" + std::to_string(i - 1)) + " " +
                    std::to_string(cpus[i].first) + " 0 0 " + std::to_string(cpus[i].second) + " 0 0 0 0 0 0\n";
        }
        text += "intr 1 2 3\nctxt 99\n";
        write("proc/stat", text);
    }

    void process(std::uint32_t pid, const std::string& comm, std::uint32_t uid, std::uint64_t ticks,
                 std::uint64_t rss_kb, std::uint64_t rchar, std::uint64_t wchar,
                 const std::string& cmdline = "") const {
        const std::string d = "proc/" + std::to_string(pid) + "/";
        // The resident set is field 24, in pages of 1 KiB (see roots()).
        write(d + "stat", std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 0 0 0 0 0 " + std::to_string(ticks) +
                              " 0 0 0 20 0 1 0 100 0 " + std::to_string(rss_kb) + " 18446744073709551615 0 0\n");
        write(d + "status", "Name:\t" + comm + "\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) +
                                "\t0\t0\nVmRSS:\t " + std::to_string(rss_kb) + " kB\n");
        write(d + "io", "rchar: " + std::to_string(rchar) + "\nwchar: " + std::to_string(wchar) + "\n");
        write(d + "cmdline", cmdline.empty() ? std::string() : cmdline + std::string(1, '\0') + "--flag");
    }

    // Another account's process, whose io the system keeps from this one.
    // The tests may run as root, whom no file mode stops, so the file goes.
    void deny_io(std::uint32_t pid) const {
        std::filesystem::remove(dir / ("proc/" + std::to_string(pid) + "/io"));
    }

    // /proc/net/dev; each interface also gets a device and an operstate.
    struct Nic {
        std::string name;
        std::uint64_t rx, rx_packets, tx, tx_packets;
        bool hardware = true;
        std::string state = "up";
    };
    void net(const std::vector<Nic>& nics) const {
        std::string text =
            "Inter-|   Receive                                                |  Transmit\n"
            " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
            "colls carrier compressed\n";
        for (const Nic& n : nics) {
            text += "  " + n.name + ": " + std::to_string(n.rx) + " " + std::to_string(n.rx_packets) +
                    " 0 0 0 0 0 0 " + std::to_string(n.tx) + " " + std::to_string(n.tx_packets) + " 0 0 0 0 0 0\n";
            if (n.hardware) write("sys/class/net/" + n.name + "/device/uevent", "");
            write("sys/class/net/" + n.name + "/operstate", n.state + "\n");
        }
        write("proc/net/dev", text);
    }

    ReaderRoots roots() {
        ReaderRoots r;
        r.proc = dir / "proc";
        r.sys = dir / "sys";
        r.etc = dir / "etc";
        r.dev = dir / "dev";
        r.fs_size = [this](const std::string& mount) -> std::optional<FsSize> {
            auto it = sizes.find(mount);
            if (it == sizes.end()) return std::nullopt;
            return it->second;
        };
        r.addresses = [this] { return addresses; };
        r.ticks_per_sec = 100;
        r.page_size = 1024;
        r.battery_saver = [] { return false; };
        return r;
    }

    // A small but complete machine.
    void basic_machine() const {
        stat({{100, 900}, {50, 450}, {50, 450}});
        write("proc/cpuinfo", "processor\t: 0\nmodel name\t:   Test CPU 3000  \n\nprocessor\t: 1\nmodel name\t: Test CPU 3000\n");
        write("proc/meminfo",
              "MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:   12000000 kB\nSwapTotal: 2000 kB\nSwapFree: 500 kB\n");
        write("proc/loadavg", "0.50 12.25 3.00 1/200 4242\n");
        write("proc/uptime", "12345.67 999.0\n");
        write("proc/sys/kernel/osrelease", "6.1.0-test\n");
        write("etc/os-release", "PRETTY_NAME=\"Test OS 12\"\nNAME=\"Test OS\"\nVERSION_ID=\"12\"\n");
        write("proc/mounts", "/dev/sda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n");
        process(100, "purrlocke", 1000, 0, 1000, 0, 0, "/usr/bin/purrlocke");
    }
};

}  // namespace sysmon::testing

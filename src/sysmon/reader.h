// The system-information reader: processor, memory, load, processes,
// network interfaces, volumes and temperature sensors as Linux reports them
// under /proc, /sys and /etc. Every path hangs off an injectable root and the
// few calls that cannot (file-system sizes, interface addresses) are
// injectable too, so tests run against fixture trees.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/power.h"

namespace sysmon {

using Instant = std::chrono::steady_clock::time_point;

struct FsSize {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};

struct InterfaceAddress {
    std::string interface_name;
    std::string ipv4;  // dotted decimal
};

struct ReaderRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path etc = "/etc";
    std::filesystem::path dev = "/dev";
    // Size of the file system mounted at a path; none when it can't be asked.
    std::function<std::optional<FsSize>(const std::string& mount)> fs_size;
    // IPv4 addresses of every interface, in the system's order.
    std::function<std::vector<InterfaceAddress>()> addresses;
    // Clock ticks per second of the per-process CPU times; 0: ask the system.
    long ticks_per_sec = 0;
    // Bytes per memory page of the per-process memory figures; 0: ask the system.
    long page_size = 0;
    // Whether the desktop's power-saver profile is on; empty: ask GIO.
    std::function<bool()> battery_saver;
    // Ask libsensors for temperature sensors first (the real system only:
    // it reads the live /sys, whatever the roots say).
    bool use_libsensors = false;

    static ReaderRoots system();  // the real ones, with the default calls
};

// One entry of the processor counters: busy and total jiffies.
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// A process the reader knows. Every process's CPU time and memory are
// public; its reading and writing (<pid>/io) only to its own account and to
// an administrator, so `io` says whether they were read.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;  // the program file's base name, else the kernel's command name
    std::uint64_t inode = 0;  // of its /proc folder, which a new process under the same pid does not share
    float cpu = 0.0f;  // percent of one processor since the previous refresh
    std::uint64_t memory = 0;
    bool io = false;  // the counters below were read; once refused they are not asked for again
    std::uint64_t read_bytes = 0, read_before = 0;
    std::uint64_t written_bytes = 0, written_before = 0;
    std::uint64_t ticks = 0;  // user + system time, in clock ticks
};

struct InterfaceEntry {
    std::string name;
    std::uint64_t rx_bytes = 0, rx_bytes_before = 0;
    std::uint64_t tx_bytes = 0, tx_bytes_before = 0;
    std::uint64_t rx_packets = 0, rx_packets_before = 0;
    std::uint64_t tx_packets = 0, tx_packets_before = 0;
    std::vector<std::string> ipv4;  // in the system's order
};

struct DiskEntry {
    std::string label;
    std::string mount;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    bool read_only = false;
};

struct Sensor {
    std::string label;
    std::filesystem::path input;  // millidegrees Celsius
    float celsius = 0.0f;         // as of the last refresh; NaN when unread
    // A libsensors input instead of a file: its chip and subfeature number.
    const void* chip = nullptr;
    int subfeature = -1;
};

// Room for one small /proc file of a process, kept between refreshes.
using ProcessBuffer = std::array<char, 4096>;

class SystemReader {
public:
    explicit SystemReader(ReaderRoots roots);

    // Processor usage over the time since the previous refresh; a figure that
    // can't be read keeps its previous value.
    void refresh_cpu();
    float global_usage() const { return global_usage_; }
    const std::vector<float>& core_usages() const { return core_usages_; }
    std::optional<std::string> brand() const;

    // Physical memory and swap. Unreadable: total and available 0, swap kept.
    void refresh_memory();
    std::uint64_t memory_total() const { return mem_total_; }
    std::uint64_t memory_available() const { return mem_available_; }
    std::uint64_t swap_total() const { return swap_total_; }
    std::uint64_t swap_used() const { return swap_used_; }

    // The kernel's 1, 5 and 15 minute load averages; zeros when unreadable.
    std::array<double, 3> load_average() const;
    std::uint64_t uptime_ms() const;
    std::string os_name() const;     // "Debian GNU/Linux"; "Linux" without os-release
    std::string os_version() const;  // "12 (6.1.0-18-amd64)"

    // Processes; `now` dates the refresh for the per-process CPU share. Each
    // is named when first seen; its stat (and io, while the system lets this
    // account read it) are read on every refresh.
    void refresh_processes(Instant now);
    const std::map<std::uint32_t, ProcessEntry>& processes() const { return processes_; }

    void refresh_network();
    const std::map<std::string, InterfaceEntry>& interfaces() const { return interfaces_; }

    std::vector<DiskEntry> disks() const;

    // Temperature sensors: libsensors' when asked for and it has some, else
    // the hwmon inputs, else the thermal zones.
    std::vector<Sensor> list_sensors() const;
    static void refresh_sensor(Sensor& sensor);

    platform::PowerStatus power() const;

    const ReaderRoots& roots() const { return roots_; }

private:
    ReaderRoots roots_;
    std::vector<CpuTimes> cpu_before_;  // [0] the whole processor, then each core
    float global_usage_ = 0.0f;
    std::vector<float> core_usages_;
    std::uint64_t mem_total_ = 0, mem_available_ = 0, swap_total_ = 0, swap_used_ = 0;
    std::map<std::uint32_t, ProcessEntry> processes_;
    std::optional<Instant> processes_at_;
    std::unique_ptr<ProcessBuffer> process_buffer_ = std::make_unique<ProcessBuffer>();
    std::map<std::string, InterfaceEntry> interfaces_;
};

// Text helpers shared by the readers (exposed for tests).
// Octal escapes of /proc/mounts ("\040" is a space).
std::string unescape_mount(std::string_view text);
// Hex escapes of /dev/disk/by-label names ("\x20" is a space).
std::string unescape_label(std::string_view text);

}  // namespace sysmon

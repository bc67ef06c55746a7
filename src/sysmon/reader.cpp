/*
 * Reads processor, memory, process, network, volume, temperature and power figures, mostly from
 * small text files under configurable root folders. The processor, process and network refreshes
 * each compare the current counters with those stored by the previous call and then replace them,
 * so a rate needs two calls. The const methods read afresh and store nothing. Input that cannot be
 * read gives an empty, zero, NaN or earlier figure instead of an error. No lock is taken here, and
 * the process refresh reuses one buffer, so calls that change the same reader must not overlap.
 */
#include "sysmon/reader.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/proc_text.h"
#include "base/utf8.h"

#ifdef PURRLOCKE_HAVE_SENSORS
#include <sensors/sensors.h>
#endif

namespace sysmon {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFileBytes = 1 << 20;  // /proc files read whole stay small
constexpr std::size_t kMaxProcesses = 32768;
constexpr std::size_t kMaxInterfaces = 256;
constexpr std::size_t kMaxMounts = 4096;
constexpr std::size_t kMaxVolumes = 64;
constexpr std::size_t kMaxSensorDirs = 64;
constexpr int kMaxTempsPerDir = 32;

std::string read_text(const fs::path& path, std::size_t limit = kMaxFileBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Files in /proc report no useful size, so the buffer starts at the limit and is cut to what
    // arrived. Longer files are cut at the limit, and a missing file looks the same as an empty
    // one.
    std::string out(limit, '\0');
    in.read(out.data(), static_cast<std::streamsize>(limit));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

std::string trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string first_line(const fs::path& path) {
    std::string text = read_text(path, 4096);
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return trim(text);
}

std::optional<std::uint64_t> parse_u64(std::string_view s) {
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits: "12kB", "-1", an empty text and a number too large for 64
    // bits are all refused. Folder scans rely on this to tell numbered names from others.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<double> parse_double(std::string_view s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text after the number is allowed here, unlike in the integer parsers. The words "inf" and
    // "nan" also parse, which is why callers test for a finite value.
    if (ec != std::errc() || s.empty()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parse_i64(std::string_view s) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    // The pieces are views into the given text, which must outlive them. A final newline adds no
    // empty line: "a\nb\n" gives two pieces.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        out.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// "Key:   value unit" lines of /proc/meminfo and /proc/<pid>/status.
std::optional<std::string_view> field_of(std::string_view text, std::string_view key) {
    for (std::string_view line : lines_of(text)) {
        // The key must start the line and be followed directly by the colon, so "Cached" does not
        // match "SwapCached:".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> first_number(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    // The unit after the number is ignored: "  16384 kB" gives 16384, and scaling is left to the
    // caller.
    auto words = base::split_blanks(*value);
    if (words.empty()) return std::nullopt;
    return parse_u64(words[0]);
}

float percent_of(std::uint64_t part, std::uint64_t whole) {
    // The whole must not be zero. Converting before multiplying keeps large counters from
    // overflowing.
    return static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

std::uint64_t grown(std::uint64_t now, std::uint64_t before) { return now >= before ? now - before : 0; }

// Sorted entries of a folder whose names begin with `prefix` and continue
// with digits, by their number; at most `limit`.
std::vector<std::pair<std::uint64_t, fs::path>> numbered_entries(const fs::path& dir, std::string_view prefix,
                                                                 std::size_t limit) {
    std::vector<std::pair<std::uint64_t, fs::path>> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        auto n = parse_u64(std::string_view(name).substr(prefix.size()));
        if (!n) continue;
        out.emplace_back(*n, it->path());
        // The limit counts entries as the folder hands them out, before the sort. Sorting by
        // number puts hwmon2 ahead of hwmon10, which sorting by name would not.
        if (out.size() >= limit) break;
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<FsSize> statvfs_size(const std::string& mount) {
    struct statvfs st{};
    if (::statvfs(mount.c_str(), &st) != 0) return std::nullopt;
    FsSize size;
    // Block counts are in units of f_frsize, not f_bsize. Widening first keeps the product in 64
    // bits where the block count type is narrower.
    size.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
    size.free = static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize;
    return size;
}

std::vector<InterfaceAddress> system_addresses() {
    std::vector<InterfaceAddress> out;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (struct ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read. An interface with several IPv4 addresses gives one entry for each.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr) continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf) == nullptr) continue;
        out.push_back({a->ifa_name, buf});
    }
    ::freeifaddrs(list);
    return out;
}

// Values of KEY="value" lines of os-release.
std::string os_release_value(std::string_view text, std::string_view key) {
    for (std::string_view line : lines_of(text)) {
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            std::string v = trim(line.substr(key.size() + 1));
            // One pair of matching quotes is removed; the length test keeps a lone quote from
            // counting as both ends. Escapes inside the quotes are left as they are.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return base::utf8_lossy(v);
        }
    }
    return {};
}

#ifdef PURRLOCKE_HAVE_SENSORS
// libsensors keeps one configuration for the process: set up once, kept
// until exit (its chip records stay valid for the sensors that point at them).
bool libsensors_ready() {
    // The static runs the setup once even when threads arrive together, and a failure is
    // remembered, not retried.
    static const bool ready = ::sensors_init(nullptr) == 0;
    return ready;
}

std::vector<Sensor> libsensors_list() {
    std::vector<Sensor> out;
    if (!libsensors_ready()) return out;
    int chip_at = 0;
    while (const sensors_chip_name* chip = ::sensors_get_detected_chips(nullptr, &chip_at)) {
        // Checked once per chip, so a chip that was begun is listed whole even when it passes the
        // ceiling of 64 * 32 = 2048.
        if (out.size() >= kMaxSensorDirs * kMaxTempsPerDir) break;
        const std::string prefix = chip->prefix ? base::utf8_lossy(chip->prefix) : std::string();
        int feature_at = 0;
        while (const sensors_feature* feature = ::sensors_get_features(chip, &feature_at)) {
            if (feature->type != SENSORS_FEATURE_TEMP) continue;
            const sensors_subfeature* input = ::sensors_get_subfeature(chip, feature, SENSORS_SUBFEATURE_TEMP_INPUT);
            if (!input) continue;
            char* raw = ::sensors_get_label(chip, feature);
            std::string label = raw ? base::utf8_lossy(raw) : std::string(feature->name ? feature->name : "");
            // The library allocates the label and the caller frees it, so this must follow the
            // copy above. Freeing null does nothing.
            std::free(raw);
            Sensor sensor;
            sensor.label = prefix.empty() ? label : prefix + " " + label;
            // No temperature is read while listing; NaN stands until refresh_sensor fills in a
            // figure.
            sensor.celsius = NAN;
            sensor.chip = chip;
            sensor.subfeature = input->number;
            out.push_back(std::move(sensor));
        }
    }
    return out;
}
#endif

}  // namespace

ReaderRoots ReaderRoots::system() {
    ReaderRoots r;
    r.fs_size = statvfs_size;
    r.addresses = system_addresses;
    r.use_libsensors = true;
    return r;
}

SystemReader::SystemReader(ReaderRoots roots) : roots_(std::move(roots)) {
    // Fields left unset are filled in here, so later code can call both functions without a test
    // and divide by the tick rate without meeting zero.
    if (!roots_.fs_size) roots_.fs_size = statvfs_size;
    if (!roots_.addresses) roots_.addresses = system_addresses;
    if (roots_.ticks_per_sec <= 0) {
        long t = ::sysconf(_SC_CLK_TCK);
        roots_.ticks_per_sec = t > 0 ? t : 100;
    }
    if (roots_.page_size <= 0) {
        long p = ::sysconf(_SC_PAGESIZE);
        roots_.page_size = p > 0 ? p : 4096;
    }
}


// --- processor --------------------------------------------------------------

void SystemReader::refresh_cpu() {
    std::string text = read_text(roots_.proc / "stat");
    std::vector<CpuTimes> now;
    for (std::string_view line : lines_of(text)) {
        // Matches the "cpu" line for the whole machine and the "cpu0", "cpu1" lines for the cores.
        // The whole comes first, so index 0 is the machine and core i sits at i + 1.
        if (line.substr(0, 3) != "cpu") continue;
        auto words = base::split_blanks(line);
        if (words.size() < 5) continue;
        // user nice system idle iowait irq softirq steal (guest time is in user)
        std::uint64_t total = 0, idle = 0;
        bool ok = true;
        // Stops after the eighth figure, since adding guest time would count it twice. For "cpu
        // 100 0 50 800 50 0 0 0" the total is 1000 and idle is 850, which leaves 150 busy.
        for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
            auto v = parse_u64(words[i]);
            if (!v) {
                ok = false;
                break;
            }
            total += *v;
            if (i == 4 || i == 5) idle += *v;
        }
        if (!ok) continue;
        now.push_back({total - idle, total});
    }
    if (now.empty()) return;  // unreadable: the previous figures stay
    const std::size_t cores = now.size() - 1;
    // When the number of cores changes, old figures may belong to other cores, so all restart at
    // zero.
    if (core_usages_.size() != cores) core_usages_.assign(cores, 0.0f);
    for (std::size_t i = 0; i < now.size() && i < cpu_before_.size(); ++i) {
        std::uint64_t total = grown(now[i].total, cpu_before_[i].total);
        // The idle counters can step back, making busy time grow more than the total: busy +15
        // with idle -5 gives a total of +10. The cap turns that into 100 percent instead of 150.
        std::uint64_t busy = std::min(grown(now[i].busy, cpu_before_[i].busy), total);
        // No tick has passed since the last call, so the earlier percentage stays and a division
        // by zero is avoided.
        if (total == 0) continue;
        float usage = percent_of(busy, total);
        if (i == 0) {
            global_usage_ = usage;
        } else {
            core_usages_[i - 1] = usage;
        }
    }
    // On the first call there is nothing to compare with, so the loop above does nothing and this
    // only stores the starting point.
    cpu_before_ = std::move(now);
}

std::optional<std::string> SystemReader::brand() const {
    std::string text = read_text(roots_.proc / "cpuinfo");
    for (std::string_view line : lines_of(text)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string key = trim(line.substr(0, colon));
        // Which of these keys appears depends on the processor family. The first match in the file
        // ends the search, even when its value is empty.
        if (key == "model name" || key == "Model" || key == "Hardware") {
            std::string value = trim(base::utf8_lossy(line.substr(colon + 1)));
            if (value.empty()) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

// --- memory, load, uptime, OS -----------------------------------------------

void SystemReader::refresh_memory() {
    std::string text = read_text(roots_.proc / "meminfo");
    auto total_kb = first_number(field_of(text, "MemTotal"));
    if (!total_kb) {
        mem_total_ = 0;
        mem_available_ = 0;
    } else {
        mem_total_ = *total_kb * 1024;
        auto avail_kb = first_number(field_of(text, "MemAvailable"));
        // Kernels that lack MemAvailable get an estimate from free, buffer and cache memory, each
        // counted as zero when absent.
        if (!avail_kb) {
            avail_kb = first_number(field_of(text, "MemFree")).value_or(0) +
                       first_number(field_of(text, "Buffers")).value_or(0) +
                       first_number(field_of(text, "Cached")).value_or(0);
        }
        // The cap keeps available memory from exceeding the total, so that total minus available
        // cannot wrap below zero.
        mem_available_ = std::min(*avail_kb * 1024, mem_total_);
    }
    auto swap_total = first_number(field_of(text, "SwapTotal"));
    auto swap_free = first_number(field_of(text, "SwapFree"));
    // Both figures are needed; if either is missing, the swap figures of the previous call stay,
    // unlike the memory figures, which are zeroed.
    if (swap_total && swap_free) {
        swap_total_ = *swap_total * 1024;
        swap_used_ = grown(*swap_total, *swap_free) * 1024;
    }
}

std::array<double, 3> SystemReader::load_average() const {
    const std::string line = first_line(roots_.proc / "loadavg");
    auto words = base::split_blanks(line);
    std::array<double, 3> out{0.0, 0.0, 0.0};
    if (words.size() < 3) return out;
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = parse_double(words[i]);
        // One bad figure voids all three, so a caller never gets a mix of real values and filler.
        if (!v || !std::isfinite(*v) || *v < 0) return {0.0, 0.0, 0.0};
        out[i] = *v;
    }
    return out;
}

std::uint64_t SystemReader::uptime_ms() const {
    const std::string line = first_line(roots_.proc / "uptime");
    auto words = base::split_blanks(line);
    if (words.empty()) return 0;
    auto v = parse_double(words[0]);
    if (!v || !std::isfinite(*v) || *v < 0) return 0;
    // Seconds with a fraction become whole milliseconds: "12345.67" gives about 12345670.
    return static_cast<std::uint64_t>(*v * 1000.0);
}

std::string SystemReader::os_name() const {
    std::string name = os_release_value(read_text(roots_.etc / "os-release", 65536), "NAME");
    return name.empty() ? "Linux" : name;
}

std::string SystemReader::os_version() const {
    std::string version = os_release_value(read_text(roots_.etc / "os-release", 65536), "VERSION_ID");
    std::string kernel = base::utf8_lossy(first_line(roots_.proc / "sys/kernel/osrelease"));
    // Some distributions give no VERSION_ID; the kernel release then stands alone, without
    // brackets.
    if (version.empty()) return kernel;
    return version + " (" + kernel + ")";
}

// --- processes --------------------------------------------------------------

namespace {

// One small file of a process folder, read with the caller's buffer; empty
// when it cannot be read.
std::string_view read_process_file(int proc_fd, std::uint32_t pid, const char* name, ProcessBuffer& buffer) {
    char path[48];
    std::snprintf(path, sizeof path, "%u/%s", pid, name);
    // The path is relative to the open process folder, so reads stay under the configured root
    // without building a full path each time.
    const int fd = ::openat(proc_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // A read that returns less than it was asked for has reached the end:
    // these files come whole in one read, and a second one would only
    // confirm the end at the cost of another call into the kernel.
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t wanted = buffer.size() - got;
        const ssize_t n = ::read(fd, buffer.data() + got, wanted);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < wanted) break;
    }
    ::close(fd);
    // The view points into the shared buffer, so the next file read through that buffer overwrites
    // it.
    return std::string_view(buffer.data(), got);
}

using StatLine = base::ProcStat;

// The fields of <pid>/stat and the name; none when the text is cut short.
std::optional<StatLine> parse_stat(std::string_view stat) {
    std::optional<StatLine> line = base::parse_proc_stat(stat);
    // Thirteen fields are the least that stat_ticks needs, as it reads index 12 without a test of
    // its own.
    if (!line || line->fields.size() < 13) return std::nullopt;
    return line;
}

// user + system time in clock ticks (fields 14 and 15 of the line).
std::optional<std::uint64_t> stat_ticks(const StatLine& line) {
    // The list starts at field 3 of the line, after the pid and the name, so field n is at index n
    // - 3: 14 is at 11, 15 at 12, and 24 at 21.
    auto utime = parse_u64(line.fields[11]);
    auto stime = parse_u64(line.fields[12]);
    if (!utime || !stime) return std::nullopt;
    return *utime + *stime;
}

// The resident set in pages (field 24), the figure statm gives as well.
std::uint64_t stat_resident_pages(const StatLine& line) {
    return line.fields.size() > 21 ? parse_u64(line.fields[21]).value_or(0) : 0;
}

// The base name of the program file the process runs, from the link
// <pid>/exe (readable for one's own processes); empty when unreadable.
std::string executable_name(int proc_fd, std::uint32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "%u/exe", pid);
    char target[4096];
    // The link text comes without a closing zero, so its length is taken from the result alone. A
    // target longer than the array is cut.
    const ssize_t n = ::readlinkat(proc_fd, path, target, sizeof target);
    if (n <= 0) return {};
    std::string_view link(target, static_cast<std::size_t>(n));
    // A program file replaced since the start (an update) still names the process.
    constexpr std::string_view kDeleted = " (deleted)";
    // The suffix goes before the folder part is cut: "/usr/bin/foo (deleted)" becomes "foo".
    if (link.size() > kDeleted.size() && link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
    if (auto slash = link.rfind('/'); slash != std::string_view::npos) link.remove_prefix(slash + 1);
    return std::string(link);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void SystemReader::refresh_processes(Instant now) {
    double elapsed = 0.0;
    // Stays zero on the first call or when the clock has not advanced; known processes then keep
    // their last processor figure.
    if (processes_at_ && now > *processes_at_)
        elapsed = std::chrono::duration<double>(now - *processes_at_).count();
    processes_at_ = now;

    std::unique_ptr<DIR, DirCloser> proc(::opendir(roots_.proc.c_str()));
    if (!proc) {
        // With the table emptied, the next successful pass treats each process as first seen.
        processes_.clear();
        return;
    }
    // The descriptor belongs to the open folder and is closed with it, so it must not be closed
    // separately or used after this function returns.
    const int proc_fd = ::dirfd(proc.get());
    ProcessBuffer& buffer = *process_buffer_;

    std::map<std::uint32_t, ProcessEntry> next;
    while (const dirent* item = ::readdir(proc.get())) {
        auto pid64 = parse_u64(item->d_name);
        if (!pid64 || *pid64 == 0 || *pid64 > 0xFFFFFFFFu) continue;
        if (next.size() >= kMaxProcesses) break;
        const auto pid = static_cast<std::uint32_t>(*pid64);

        const std::optional<StatLine> stat = parse_stat(read_process_file(proc_fd, pid, "stat", buffer));
        const std::optional<std::uint64_t> ticks = stat ? stat_ticks(*stat) : std::nullopt;
        // A process may end between the listing and this read; its text is then empty and it is
        // left out of the new table.
        if (!ticks) continue;

        // A process seen before keeps its name and counters; a pid taken
        // over by a new process shows a new folder (inode) and counts as
        // first seen.
        auto old = processes_.extract(pid);
        const bool seen = !old.empty() && old.mapped().inode == item->d_ino;
        ProcessEntry entry;
        if (seen) {
            entry = std::move(old.mapped());
            if (elapsed > 0.0) {
                const double secs =
                    static_cast<double>(grown(*ticks, entry.ticks)) / static_cast<double>(roots_.ticks_per_sec);
                // This is a share of one core: 50 ticks at 100 a second are 0.5 s, which over 2 s
                // make 25 percent. A process busy on four cores shows about 400.
                entry.cpu = static_cast<float>(secs / elapsed * 100.0);
            }
        } else {
            // The name is looked up once, when the process is first seen.
            entry.pid = pid;
            entry.inode = item->d_ino;
            std::string name = executable_name(proc_fd, pid);
            if (name.empty()) name = std::string(stat->name);
            entry.name = base::utf8_lossy(name);
            entry.io = true;  // until the system refuses it
        }
        entry.ticks = *ticks;
        // Done before the io file is read, because that read reuses the buffer the stat text came
        // from.
        entry.memory = stat_resident_pages(*stat) * static_cast<std::uint64_t>(roots_.page_size);

        // Another account's (or a protected) process keeps its io to itself:
        // the open is refused, and is not tried again for that process.
        if (entry.io) {
            const std::string_view io = read_process_file(proc_fd, pid, "io", buffer);
            const std::optional<std::uint64_t> read = first_number(field_of(io, "rchar"));
            const std::optional<std::uint64_t> written = first_number(field_of(io, "wchar"));
            entry.io = read && written;
            // For a first sighting, before and now are equal, so a lifetime of traffic does not
            // appear as one interval's growth. A process first seen at 5000 bytes and then at 8000
            // shows 0, then 3000.
            entry.read_before = seen ? entry.read_bytes : read.value_or(0);
            entry.written_before = seen ? entry.written_bytes : written.value_or(0);
            entry.read_bytes = read.value_or(0);
            entry.written_bytes = written.value_or(0);
        }
        next.emplace(pid, std::move(entry));
    }
    // Processes not met in this pass are absent from the new table, so ended ones vanish here with
    // no clean-up of their own.
    processes_ = std::move(next);
}

// --- network ----------------------------------------------------------------

void SystemReader::refresh_network() {
    std::string text = read_text(roots_.proc / "net/dev");
    std::map<std::string, InterfaceEntry> next;
    for (std::string_view line : lines_of(text)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = trim(line.substr(0, colon));
        // The heading lines of this file separate their columns with a bar, which this test
        // rejects should one get past the colon test.
        if (name.empty() || name.find('|') != std::string::npos) continue;
        auto words = base::split_blanks(line.substr(colon + 1));
        if (words.size() < 10) continue;
        // Eight receive columns come first, so the transmit bytes and packets are at 8 and 9. One
        // unreadable counter drops the interface for this pass.
        auto rx_bytes = parse_u64(words[0]), rx_packets = parse_u64(words[1]);
        auto tx_bytes = parse_u64(words[8]), tx_packets = parse_u64(words[9]);
        if (!rx_bytes || !rx_packets || !tx_bytes || !tx_packets) continue;

        // Only hardware interfaces that are connected: virtual ones (loopback,
        // bridges, veth pairs, tunnels) have no device behind them.
        const fs::path dir = roots_.sys / "class/net" / name;
        std::error_code ec;
        if (!fs::exists(dir / "device", ec)) continue;
        std::string state = first_line(dir / "operstate");
        // Only states that clearly mean no connection are refused. "unknown" and an unreadable
        // state pass, since some drivers never report "up".
        if (state == "down" || state == "dormant" || state == "notpresent" || state == "lowerlayerdown") continue;
        if (next.size() >= kMaxInterfaces) break;

        InterfaceEntry e;
        e.name = base::utf8_lossy(name);
        e.rx_bytes = *rx_bytes;
        e.tx_bytes = *tx_bytes;
        e.rx_packets = *rx_packets;
        e.tx_packets = *tx_packets;
        // A new interface starts with before equal to now, so its growth is zero. One that missed
        // a pass has lost its old entry and starts over the same way.
        if (auto old = interfaces_.find(e.name); old != interfaces_.end()) {
            e.rx_bytes_before = old->second.rx_bytes;
            e.tx_bytes_before = old->second.tx_bytes;
            e.rx_packets_before = old->second.rx_packets;
            e.tx_packets_before = old->second.tx_packets;
        } else {
            e.rx_bytes_before = e.rx_bytes;
            e.tx_bytes_before = e.tx_bytes;
            e.rx_packets_before = e.rx_packets;
            e.tx_packets_before = e.tx_packets;
        }
        next.emplace(e.name, std::move(e));
    }
    for (const InterfaceAddress& a : roots_.addresses()) {
        // Addresses are matched after the filtering, so those of loopback and other skipped
        // interfaces find no entry. At most 16 are kept for each interface.
        if (auto found = next.find(a.interface_name); found != next.end() && found->second.ipv4.size() < 16)
            found->second.ipv4.push_back(a.ipv4);
    }
    interfaces_ = std::move(next);
}

// --- volumes ----------------------------------------------------------------

std::string unescape_mount(std::string_view text) {
    auto oct = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The mount table writes a blank as \040, and (0 << 6) | (4 << 3) | 0 = 32 restores it. A
        // backslash without three octal digits after it is copied unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && oct(text[i + 1]) &&
            oct(text[i + 2]) && oct(text[i + 3])) {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string unescape_label(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Label links use two hexadecimal digits, so \x20 becomes (2 << 4) | 0 = 32, a blank.
        // Incomplete or invalid escapes stay as written.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            int hi = base::hex_digit_value(text[i + 2]), lo = base::hex_digit_value(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>((hi << 4) | lo));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<DiskEntry> SystemReader::disks() const {
    // Device names behind each label, by the device's final name (sda1, dm-0).
    std::map<std::string, std::string> labels;
    {
        std::error_code ec;
        fs::directory_iterator it(roots_.dev / "disk/by-label", ec);
        for (std::size_t n = 0; !ec && it != fs::directory_iterator() && n < 256; it.increment(ec), ++n) {
            std::error_code lec;
            fs::path target = fs::read_symlink(it->path(), lec);
            if (lec) continue;
            // Only the last part of the link's target counts: "../../sda1" is stored under "sda1",
            // the form that device_key produces below.
            labels[target.filename().string()] = unescape_label(it->path().filename().string());
        }
    }
    auto device_key = [&](const std::string& device) {
        fs::path p(device);
        std::error_code ec;
        // The path is moved from /dev to the configured device root before the link is read. A
        // plain device such as /dev/sda1 is no link, so the read fails and its own file name
        // serves as the key.
        fs::path rel = p.lexically_relative("/dev");
        if (!rel.empty() && *rel.begin() != "..") {
            fs::path target = fs::read_symlink(roots_.dev / rel, ec);  // /dev/mapper/x -> ../dm-0
            if (!ec) return target.filename().string();
        }
        return p.filename().string();
    };

    static const std::array<std::string_view, 6> kSkippedTypes = {"squashfs", "iso9660", "udf", "erofs", "cramfs",
                                                                  "overlay"};
    std::vector<DiskEntry> out;
    std::string text = read_text(roots_.proc / "mounts");
    std::size_t seen = 0;
    for (std::string_view line : lines_of(text)) {
        // Each line counts towards the first limit, skipped ones too, while the second counts only
        // the volumes kept.
        if (++seen > kMaxMounts || out.size() >= kMaxVolumes) break;
        auto words = base::split_blanks(line);
        if (words.size() < 4) continue;
        // Real file systems sit on a block device.
        if (words[0].substr(0, 5) != "/dev/" || words[0].substr(0, 9) == "/dev/loop") continue;
        if (std::find(kSkippedTypes.begin(), kSkippedTypes.end(), words[2]) != kSkippedTypes.end()) continue;
        DiskEntry d;
        d.mount = unescape_mount(words[1]);
        // The added commas make the search match a whole option, even at either end, so
        // "rw,errors=remount-ro" does not count as read-only.
        std::string options = "," + std::string(words[3]) + ",";
        d.read_only = options.find(",ro,") != std::string::npos;
        std::string device = unescape_mount(words[0]);
        if (auto label = labels.find(device_key(device)); label != labels.end()) d.label = label->second;
        // A volume whose size cannot be had is still listed, with its size fields left at their
        // defaults. A device mounted in two places gives two entries.
        if (auto size = roots_.fs_size(d.mount)) {
            d.total = size->total;
            d.free = size->free;
        }
        out.push_back(std::move(d));
    }
    return out;
}

// --- temperatures -----------------------------------------------------------

std::vector<Sensor> SystemReader::list_sensors() const {
#ifdef PURRLOCKE_HAVE_SENSORS
    if (roots_.use_libsensors) {
        // An empty list from the library falls through to the files below, so a machine it finds
        // nothing on can still show temperatures.
        if (auto listed = libsensors_list(); !listed.empty()) return listed;
    }
#endif
    std::vector<Sensor> out;
    for (const auto& [n, dir] : numbered_entries(roots_.sys / "class/hwmon", "hwmon", kMaxSensorDirs)) {
        (void)n;
        // Some drivers keep their files one level down, in device/.
        for (const fs::path& base : {dir, dir / "device"}) {
            std::string chip = base::utf8_lossy(first_line(base / "name"));
            if (chip.empty()) chip = base::utf8_lossy(first_line(dir / "name"));
            bool found = false;
            // The numbers may have gaps, so a missing temp2 does not end the search for temp3.
            for (int i = 1; i <= kMaxTempsPerDir; ++i) {
                fs::path input = base / ("temp" + std::to_string(i) + "_input");
                std::error_code ec;
                if (!fs::exists(input, ec)) continue;
                found = true;
                std::string label = base::utf8_lossy(first_line(base / ("temp" + std::to_string(i) + "_label")));
                if (label.empty()) label = "temp" + std::to_string(i);
                out.push_back({chip.empty() ? label : chip + " " + label, input, NAN});
            }
            // Once the folder itself has sensors, device/ is not searched, so one driver's
            // readings are not listed from both levels.
            if (found) break;
        }
    }
    // Thermal zones often repeat temperatures that hwmon already gives, so they are used only when
    // hwmon yields nothing.
    if (!out.empty()) return out;
    for (const auto& [n, dir] : numbered_entries(roots_.sys / "class/thermal", "thermal_zone", kMaxSensorDirs)) {
        std::string type = base::utf8_lossy(first_line(dir / "type"));
        std::string zone = "zone" + std::to_string(n);
        // Several zones can share a type, so the zone number stays in the label to tell them
        // apart, as in "acpitz zone0".
        out.push_back({type.empty() ? zone : type + " " + zone, dir / "temp", NAN});
    }
    return out;
}

void SystemReader::refresh_sensor(Sensor& sensor) {
#ifdef PURRLOCKE_HAVE_SENSORS
    // A set chip marks a sensor listed by the library, which has no input file; it is read by chip
    // and subfeature number instead.
    if (sensor.chip) {
        double value = NAN;
        if (::sensors_get_value(static_cast<const sensors_chip_name*>(sensor.chip), sensor.subfeature, &value) != 0)
            value = NAN;
        sensor.celsius = static_cast<float>(value);
        return;
    }
#endif
    auto milli = parse_i64(first_line(sensor.input));
    // The file holds thousandths of a degree, so "45500" gives 45.5. A failed read replaces the
    // earlier temperature with NaN, so a stale figure does not linger.
    sensor.celsius = milli ? static_cast<float>(static_cast<double>(*milli) / 1000.0) : NAN;
}

platform::PowerStatus SystemReader::power() const {
    platform::PowerProbe probe;
    // The supply folder follows the configured root, like the other readings, and the status is
    // read anew on each call.
    probe.supply_root = roots_.sys / "class/power_supply";
    probe.battery_saver = roots_.battery_saver;
    return platform::read_power_status(probe);
}

}  // namespace sysmon

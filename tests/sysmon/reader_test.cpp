/*
 * Tests SystemReader directly by writing the text files it parses and refreshing it by hand.
 * Figures measured over time, such as processor shares and process reads, need two refreshes with
 * changed files between them; the first only sets the baseline. Process refreshes take their time
 * as an argument, so a window of one second passes without waiting. Malformed or missing files
 * must give a fallback or keep the last figures. One test leaves the fixture and reads the real
 * /proc from a forked child under a second account.
 */
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "fixture.h"

namespace sysmon {
namespace {

using testing::Tree;

// Usage is the rise in busy time over the rise in busy plus idle: from {100, 900} to {125, 975} it
// is 25 / (25 + 75) = 25%. A counter that went down adds 0, so the wrapped case is 0 / 100.
TEST(Reader, ProcessorUsageIsTheBusyShareSinceThePreviousRefresh) {
    struct Case {
        const char* what;
        std::pair<std::uint64_t, std::uint64_t> before, after;  // whole processor {busy, idle}
        float expected;
    };
    const Case cases[] = {
        {"a quarter busy", {100, 900}, {125, 975}, 25.0f},
        {"fully busy", {100, 900}, {200, 900}, 100.0f},
        {"idle", {100, 900}, {100, 1000}, 0.0f},
        {"no time passed keeps the old figure", {100, 900}, {100, 900}, 0.0f},
        {"counters went backwards (wrap): no busy time counted", {100, 900}, {50, 1000}, 0.0f},
    };
    for (const Case& c : cases) {
        Tree t;
        t.stat({c.before, {10, 10}});
        SystemReader r(t.roots());
        r.refresh_cpu();
        EXPECT_EQ(r.global_usage(), 0.0f) << c.what << ": the first refresh has no window";
        // The core gains 10 busy and no idle jiffies in each case, so it must read 100% whatever
        // the whole-processor line does.
        t.stat({c.after, {20, 10}});
        r.refresh_cpu();
        EXPECT_FLOAT_EQ(r.global_usage(), c.expected) << c.what;
        ASSERT_EQ(r.core_usages().size(), 1u);
        EXPECT_FLOAT_EQ(r.core_usages()[0], 100.0f) << c.what;
    }
}

// The baseline gives 50 / (50 + 50) = 50%. Neither an unparsable file nor an empty one may reset
// it to 0.
TEST(Reader, UnreadableOrMalformedStatKeepsThePreviousFigures) {
    Tree t;
    t.stat({{100, 900}, {100, 900}});
    SystemReader r(t.roots());
    r.refresh_cpu();
    t.stat({{150, 950}, {150, 950}});
    r.refresh_cpu();
    ASSERT_FLOAT_EQ(r.global_usage(), 50.0f);
    t.write("proc/stat", "cpu  x y z\ncpu0 garbage\n");
    r.refresh_cpu();
    EXPECT_FLOAT_EQ(r.global_usage(), 50.0f);
    t.write("proc/stat", "");
    r.refresh_cpu();
    EXPECT_FLOAT_EQ(r.global_usage(), 50.0f);
}

TEST(Reader, MemoryFactsLoadUptimeAndSystem) {
    Tree t;
    t.basic_machine();
    SystemReader r(t.roots());
    r.refresh_memory();
    EXPECT_EQ(r.memory_total(), 16000000ull * 1024);
    EXPECT_EQ(r.memory_available(), 12000000ull * 1024);
    EXPECT_EQ(r.swap_total(), 2000ull * 1024);
    // Used swap is worked out as total less free: 2000 - 500 kB.
    EXPECT_EQ(r.swap_used(), 1500ull * 1024);
    EXPECT_EQ(r.brand(), "Test CPU 3000");
    auto load = r.load_average();
    EXPECT_DOUBLE_EQ(load[0], 0.5);
    EXPECT_DOUBLE_EQ(load[1], 12.25);
    EXPECT_DOUBLE_EQ(load[2], 3.0);
    // 12345.67 seconds, in milliseconds.
    EXPECT_EQ(r.uptime_ms(), 12345670u);
    EXPECT_EQ(r.os_name(), "Test OS");
    // Joins VERSION_ID from os-release with the kernel release.
    EXPECT_EQ(r.os_version(), "12 (6.1.0-test)");

    // Without MemAvailable the free, buffer and cache figures count; without
    // MemTotal memory reads 0 and swap keeps its last figures.
    t.write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
    r.refresh_memory();
    // 100 + 50 + 250 kB. This file has no swap lines either, so the swap figure below is still the
    // earlier one.
    EXPECT_EQ(r.memory_available(), 400u * 1024);
    EXPECT_EQ(r.swap_used(), 1500ull * 1024);
    t.write("proc/meminfo", "nonsense\n");
    r.refresh_memory();
    EXPECT_EQ(r.memory_total(), 0u);
    EXPECT_EQ(r.memory_available(), 0u);
}

TEST(Reader, MissingFilesGiveFallbacks) {
    Tree t;
    SystemReader r(t.roots());
    EXPECT_EQ(r.brand(), std::nullopt);
    EXPECT_EQ(r.load_average(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(r.uptime_ms(), 0u);
    EXPECT_EQ(r.os_name(), "Linux");
    t.write("proc/loadavg", "0.5 nan\n");
    // One bad figure voids all three: the valid 0.5 before it is not kept.
    EXPECT_EQ(r.load_average(), (std::array<double, 3>{0, 0, 0}));
}

TEST(Reader, ProcessesSkipMalformedEntriesAndMeasureCpuOverTheWindow) {
    Tree t;
    t.process(100, "bash", 1000, 10, 2048, 0, 0, "/bin/bash");
    // The name may hold a closing parenthesis itself, so it ends at the last one on the line, not
    // the first.
    t.process(200, "odd) name", 1000, 0, 10, 0, 0);  // a ")" inside the name
    t.write("proc/300/stat", "300 (broken");          // no closing parenthesis
    t.write("proc/301/stat", "301 (short) S 1 2\n");   // too few fields
    t.write("proc/self/stat", "not a pid");
    SystemReader r(t.roots());
    Instant at{};
    r.refresh_processes(at);
    ASSERT_EQ(r.processes().size(), 2u);
    EXPECT_EQ(r.processes().at(100).name, "bash");
    EXPECT_EQ(r.processes().at(100).memory, 2048u * 1024);
    EXPECT_EQ(r.processes().at(200).name, "odd) name");

    t.process(100, "bash", 1000, 60, 2048, 0, 0, "/bin/bash");  // 50 ticks = 0.5 s of CPU
    // 50 ticks at the fixture's 100 a second are 0.5 s of CPU; over a window of 1 s that is 50%.
    r.refresh_processes(at + std::chrono::seconds(1));
    EXPECT_FLOAT_EQ(r.processes().at(100).cpu, 50.0f);
}

// The name is the last part of the exe link's target, without the kernel's " (deleted)" mark, and
// falls back to the command name in stat when there is no link. The command line can't serve: for
// the helpers here it would give "exe".
TEST(Reader, ProcessesAreNamedAfterTheirProgramFile) {
    Tree t;
    t.process(100, "purrlocke", 1000, 0, 10, 0, 0, "/usr/bin/purrlocke");
    // Browser and Electron helpers start themselves again as /proc/self/exe.
    t.process(110, "chromium", 1000, 0, 10, 0, 0, "/proc/self/exe");
    t.process(111, "slack", 1000, 0, 10, 0, 0, "/proc/self/exe");
    t.process(112, "kworker/0:1", 0, 0, 0, 0, 0);
    // The targets need not exist, so the link's text has to be read, not followed.
    std::filesystem::create_symlink("/usr/lib/chromium/chromium", t.dir / "proc/110/exe");
    std::filesystem::create_symlink("/opt/Slack/Slack Helper (deleted)", t.dir / "proc/111/exe");
    SystemReader r(t.roots());
    r.refresh_processes(Instant{});
    EXPECT_EQ(r.processes().at(100).name, "purrlocke");  // no link: the kernel's command name
    EXPECT_EQ(r.processes().at(110).name, "chromium");
    EXPECT_EQ(r.processes().at(111).name, "Slack Helper");  // replaced by an update since it started
    EXPECT_EQ(r.processes().at(112).name, "kworker/0:1");
}

TEST(Reader, EveryAccountsProcessIsMeasuredItsIoWhereTheSystemAllows) {
    Tree t;
    t.process(100, "purrlocke", 1000, 10, 2048, 100, 200);
    t.process(200, "systemd", 0, 10, 4096, 0, 0);
    t.process(201, "other", 1001, 10, 4096, 0, 0);
    // Must come after process(), which writes the io file anew; hence the repeated call before the
    // second refresh.
    t.deny_io(200);
    t.deny_io(201);
    SystemReader r(t.roots());
    Instant at{};
    r.refresh_processes(at);
    ASSERT_EQ(r.processes().size(), 3u);
    EXPECT_EQ(r.processes().at(200).memory, 4096u * 1024);
    EXPECT_TRUE(r.processes().at(100).io);
    EXPECT_EQ(r.processes().at(100).read_bytes, 100u);
    EXPECT_FALSE(r.processes().at(200).io);
    EXPECT_FALSE(r.processes().at(201).io);

    t.process(100, "purrlocke", 1000, 60, 1024, 150, 200);
    t.process(200, "systemd", 0, 35, 8192, 0, 0);
    t.deny_io(200);
    r.refresh_processes(at + std::chrono::seconds(1));
    ASSERT_EQ(r.processes().size(), 3u);
    EXPECT_FLOAT_EQ(r.processes().at(100).cpu, 50.0f);
    EXPECT_EQ(r.processes().at(100).memory, 1024u * 1024);
    // read_before holds the previous refresh's figure, so the bytes read in the window are 150 -
    // 100.
    EXPECT_EQ(r.processes().at(100).read_before, 100u);
    EXPECT_EQ(r.processes().at(100).read_bytes, 150u);
    // From 10 to 35 ticks in one second is 25%, measured even though the io is refused.
    EXPECT_FLOAT_EQ(r.processes().at(200).cpu, 25.0f);
    EXPECT_EQ(r.processes().at(200).memory, 8192u * 1024);
    EXPECT_FALSE(r.processes().at(200).io);

    // A process that has ended is dropped; a new one under the pid of an
    // ended one has a folder of its own and is read from the start.
    std::filesystem::remove_all(t.dir / "proc/200");
    // The old folder is moved aside and removed only once the new one exists. Deleting it first
    // could let the file system give the new folder the same inode number, and the two might look
    // like one.
    std::filesystem::rename(t.dir / "proc/201", t.dir / "gone");
    t.process(201, "editor", 1000, 10, 512, 7, 8);
    std::filesystem::remove_all(t.dir / "gone");
    r.refresh_processes(at + std::chrono::seconds(2));
    ASSERT_EQ(r.processes().size(), 2u);
    EXPECT_EQ(r.processes().at(201).name, "editor");
    EXPECT_EQ(r.processes().at(201).memory, 512u * 1024);
    EXPECT_TRUE(r.processes().at(201).io);
    // The new process starts with its first reading as the baseline, so the 7 bytes don't count as
    // read in this window.
    EXPECT_EQ(r.processes().at(201).read_before, 7u);
}

// The real /proc, read by an account other than the one running a process:
// the test (root) forks a child that becomes nobody and reads the test's
// own process, which it may measure but whose io the kernel refuses.
TEST(Reader, OnTheRealSystemAnotherAccountsProcessHasCpuAndMemoryButNoIo) {
    // Only root can change to another account below.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to read the system as a second account";
    // Taken before the fork, as getpid() in the child gives the child's own pid.
    const pid_t other = ::getpid();
    // Some CPU time of its own, so the child has ticks to find.
    while (std::clock() < CLOCKS_PER_SEC / 20) {
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child can't report through the test macros, whose results would stay in its own memory,
    // so each check has an exit code. _exit leaves at once, without running the test program's
    // exit handlers or flushing output buffered before the fork.
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused. Code 10
        // means the change of account failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        ::prctl(PR_SET_DUMPABLE, 1);  // a change of account makes a process's own files root's
        SystemReader r(ReaderRoots::system());
        r.refresh_processes(Instant{});
        const auto& all = r.processes();
        auto theirs = all.find(static_cast<std::uint32_t>(other));
        auto mine = all.find(static_cast<std::uint32_t>(::getpid()));
        if (theirs == all.end()) ::_exit(11);
        // ticks is a running total, so one refresh is enough.
        if (theirs->second.memory == 0 || theirs->second.ticks == 0) ::_exit(12);
        if (theirs->second.io) ::_exit(13);
        // The control: the child can read its own io, so the missing io above comes from the other
        // account and not from a reader that finds none.
        if (mine == all.end() || !mine->second.io) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    // 11: not listed, 12: no CPU time or memory, 13: io read, 14: own io not read.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The memory-backed, squashfs and iso9660 mounts and the garbage line are skipped. The read-only
// /boot is still listed and only marked, leaving its removal to the sampler. Entries keep the
// order of the mounts file.
TEST(Reader, VolumesComeFromRealFileSystemsWithLabels) {
    Tree t;
    t.write("proc/mounts",
            "/dev/sda1 / ext4 rw,relatime 0 0\n"
            "proc /proc proc rw 0 0\n"
            "tmpfs /run tmpfs rw 0 0\n"
            "/dev/sdb1 /media/my\\040stick vfat rw 0 0\n"
            "/dev/loop0 /snap/core squashfs ro 0 0\n"
            "/dev/sdc1 /mnt/cd iso9660 ro 0 0\n"
            "/dev/sda2 /boot ext4 ro,relatime 0 0\n"
            "garbage\n");
    std::filesystem::create_directories(t.dir / "dev/disk/by-label");
    // The label is the link's name, with the space written as \x20 in hexadecimal, while the
    // mounts file writes it as \040 in octal. The link's target ties the label to /dev/sdb1.
    std::filesystem::create_symlink("../../sdb1", t.dir / "dev/disk/by-label/MY\\x20STICK");
    t.sizes["/"] = {1000, 400};
    t.sizes["/media/my stick"] = {500, 100};
    SystemReader r(t.roots());
    auto disks = r.disks();
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].mount, "/");
    EXPECT_EQ(disks[0].label, "");
    EXPECT_EQ(disks[0].total, 1000u);
    EXPECT_EQ(disks[1].mount, "/media/my stick");
    EXPECT_EQ(disks[1].label, "MY STICK");
    EXPECT_EQ(disks[2].mount, "/boot");
    EXPECT_TRUE(disks[2].read_only);
    EXPECT_EQ(disks[2].total, 0u);  // its size can't be read
}

// Thermal zones serve only while hwmon has no sensor: once the hwmon files exist, the second
// listing no longer holds the zone. Values are in thousandths of a degree, so 45000 is 45 °C.
TEST(Reader, SensorsComeFromHwmonElseThermalZones) {
    Tree t;
    t.write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    t.write("sys/class/thermal/thermal_zone0/temp", "45000\n");
    SystemReader r(t.roots());
    auto zones = r.list_sensors();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].label, "acpitz zone0");
    SystemReader::refresh_sensor(zones[0]);
    EXPECT_FLOAT_EQ(zones[0].celsius, 45.0f);

    t.write("sys/class/hwmon/hwmon10/name", "nvme\n");
    t.write("sys/class/hwmon/hwmon10/temp1_input", "38850\n");
    t.write("sys/class/hwmon/hwmon10/temp1_label", "Composite\n");
    t.write("sys/class/hwmon/hwmon2/name", "coretemp\n");
    t.write("sys/class/hwmon/hwmon2/temp2_input", "garbage\n");
    t.write("sys/class/hwmon/hwmon2/temp1_input", "51000\n");
    auto sensors = r.list_sensors();
    // A sensor with unreadable text is still listed, since listing goes by file; its refresh then
    // gives NaN instead of a wrong temperature.
    ASSERT_EQ(sensors.size(), 3u);
    // Folders sort by number, as plain text order would put hwmon10 first. Without a label file
    // the input's own name, temp1, is used.
    EXPECT_EQ(sensors[0].label, "coretemp temp1");  // hwmon2 before hwmon10
    EXPECT_EQ(sensors[1].label, "coretemp temp2");
    EXPECT_EQ(sensors[2].label, "nvme Composite");
    SystemReader::refresh_sensor(sensors[1]);
    EXPECT_TRUE(std::isnan(sensors[1].celsius));
}

// Mount paths use three octal digits and labels two hexadecimal ones. A sequence cut short, such
// as \04 or \x2, stays as it is, and so do the two plain backslashes.
TEST(Reader, Unescaping) {
    EXPECT_EQ(unescape_mount("/a\\040b\\011c\\\\"), "/a b\tc\\\\");
    EXPECT_EQ(unescape_mount("/x\\04"), "/x\\04");
    EXPECT_EQ(unescape_label("My\\x20Disk\\x2"), "My Disk\\x2");
}

}  // namespace
}  // namespace sysmon

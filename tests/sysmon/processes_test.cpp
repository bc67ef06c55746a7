#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"

namespace sysmon {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint32_t> pids_of(const ProcessTable& t) {
    std::vector<std::uint32_t> out;
    for (const ProcessRow& r : t.list) out.push_back(r.pid);
    return out;
}

ProcessRow row(std::uint32_t pid, float cpu, std::uint64_t memory, std::optional<std::uint64_t> read = {},
               std::optional<std::uint64_t> write = {}) {
    return ProcessRow{.pid = pid, .name = "p" + std::to_string(pid), .cpu = cpu, .memory = memory,
                      .disk_read = read, .disk_write = write};
}

TEST(RankProcesses, EachMetricSelectsItsThirtyBusiestAboveZero) {
    std::vector<ProcessRow> rows;
    for (std::uint32_t i = 1; i <= 40; ++i) rows.push_back(row(i, static_cast<float>(i), 0));
    rows.push_back(row(41, 0.0f, 0));                   // nothing above zero: never listed
    rows.push_back(row(42, 0.0f, 5));                   // memory selects it
    rows.push_back(row(43, 0.0f, 0, std::nullopt, 10)); // a null read counts as 0
    ProcessTable t = rank_processes(rows, 500);
    auto pids = pids_of(t);
    EXPECT_EQ(pids.size(), 32u);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 10u), 0);  // cpu 1..10 fall outside the 30
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 11u), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 41u), 0);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 42u), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 43u), 1);
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));  // rows keep their incoming order
    EXPECT_EQ(t.total, 500u);
    EXPECT_FALSE(t.gpu);
    EXPECT_FALSE(t.network);
}

TEST(RankProcesses, EqualValuesAtTheCutKeepThePreviousMetricsOrder) {
    // 29 rows with more memory, then two with equal memory: the one that
    // stood earlier in the CPU order wins the 30th place.
    std::vector<ProcessRow> rows;
    for (std::uint32_t i = 1; i <= 29; ++i) rows.push_back(row(i, 0.0f, 1000 + i));
    rows.push_back(row(100, 0.0f, 500));
    rows.push_back(row(101, 0.0f, 500));
    ProcessTable t = rank_processes(rows, 31);
    auto pids = pids_of(t);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 100u), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 101u), 0);

    // Make 101 stand first in the CPU order by a non-zero CPU share: CPU
    // selects it, and it also takes the memory tie.
    rows[30].cpu = 0.5f;
    pids = pids_of(rank_processes(rows, 31));
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 101u), 1);
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 100u), 0);
}

TEST(CollectProcesses, EveryAccountsWithDiskRatesWhereTheSystemAllows) {
    testing::Tree tree;
    testing::FakeClock clock;
    tree.basic_machine();
    tree.process(100, "purrlocke", 1000, 0, 1000, 1000, 2000, "/usr/bin/purrlocke");
    tree.process(101, "editor", 1000, 0, 500, 0, 0, "/usr/bin/editor");
    tree.process(1, "init", 0, 0, 500, 0, 0, "/sbin/init");
    tree.deny_io(1);
    auto s = create_sampler(tree.roots(), clock.clock());
    tree.process(100, "purrlocke", 1000, 25, 1000, 1000 + 2500, 2000, "/usr/bin/purrlocke");
    tree.process(1, "init", 0, 50, 600, 0, 0, "/sbin/init");
    tree.deny_io(1);
    SysmonSample sample = sample_system(*s, true);
    ASSERT_TRUE(sample.processes);
    EXPECT_EQ(sample.processes->total, 3u);
    ASSERT_EQ(sample.processes->list.size(), 3u);

    const ProcessRow& init = sample.processes->list[0];
    EXPECT_EQ(init.pid, 1u);
    EXPECT_EQ(init.name, "init");
    EXPECT_FLOAT_EQ(*init.cpu, 200.0f);  // 0.5 s of CPU in 0.25 s
    EXPECT_EQ(init.memory, 600u * 1024);
    EXPECT_EQ(init.disk_read, std::nullopt);  // its io is not this account's to read
    EXPECT_EQ(init.disk_write, std::nullopt);

    const ProcessRow& me = sample.processes->list[1];
    EXPECT_EQ(me.pid, 100u);
    EXPECT_EQ(me.name, "purrlocke");
    EXPECT_FLOAT_EQ(*me.cpu, 100.0f);  // 0.25 s of CPU in 0.25 s
    EXPECT_EQ(me.disk_read, 10000u);
    EXPECT_EQ(me.disk_write, 0u);
    EXPECT_EQ(me.memory, 1000u * 1024);
    EXPECT_EQ(me.gpu, std::nullopt);

    const json::Value listed = sample_to_json(sample)["processes"]["list"][0];
    EXPECT_TRUE(listed["diskRead"].is_null());
    EXPECT_EQ(listed["memory"], json::Value(std::uint64_t{600} * 1024));
}

}  // namespace
}  // namespace sysmon

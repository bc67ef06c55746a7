// What one process reading costs: a fixture /proc of 300 processes (half the
// user's, half the system's and other accounts') and the machine's own /proc.
// A reading should stay within about 3 ms at 300 processes; the System tab
// takes one every one or two seconds while it shows.
#include <benchmark/benchmark.h>

#include "sysmon/fixture.h"
#include "sysmon/reader.h"

namespace sysmon {
namespace {

void BM_ProcessReadingOfAFixtureWith300(benchmark::State& state) {
    testing::Tree tree;
    for (std::uint32_t pid = 100; pid < 400; ++pid) {
        const bool own = pid % 2 == 0;
        tree.process(pid, own ? "editor" : "kworker", own ? 1000 : pid % 3, pid, 2048, pid * 10, pid * 5,
                     own ? "/usr/bin/editor" : "");
        if (!own) tree.deny_io(pid);
    }
    SystemReader reader(tree.roots());
    Instant at{};
    reader.refresh_processes(at);  // every process first seen
    for (auto _ : state) {
        at += std::chrono::seconds(1);
        reader.refresh_processes(at);
        benchmark::DoNotOptimize(reader.processes().size());
    }
    state.counters["processes"] = static_cast<double>(reader.processes().size());
}
BENCHMARK(BM_ProcessReadingOfAFixtureWith300)->Unit(benchmark::kMillisecond);

void BM_ProcessReadingOfThisMachine(benchmark::State& state) {
    SystemReader reader(ReaderRoots::system());
    Instant at{};
    reader.refresh_processes(at);
    for (auto _ : state) {
        at += std::chrono::seconds(1);
        reader.refresh_processes(at);
        benchmark::DoNotOptimize(reader.processes().size());
    }
    state.counters["processes"] = static_cast<double>(reader.processes().size());
}
BENCHMARK(BM_ProcessReadingOfThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sysmon

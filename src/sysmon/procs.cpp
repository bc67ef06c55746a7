// The busiest processes, every account's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "sysmon/sampler.h"

namespace sysmon {
namespace {

// Applied to each of the five metrics in turn, so the final list holds at most 150 rows, fewer
// when one process leads in several.
constexpr std::size_t kPerMetric = 30;

using Metric = double (*)(const ProcessRow&);

double opt_value(const std::optional<float>& v) { return v ? static_cast<double>(*v) : 0.0; }
double opt_value(const std::optional<std::uint64_t>& v) { return v ? static_cast<double>(*v) : 0.0; }

const Metric kMetrics[] = {
    [](const ProcessRow& r) { return opt_value(r.cpu); },
    [](const ProcessRow& r) { return opt_value(r.memory); },
    [](const ProcessRow& r) { return opt_value(r.disk_read) + opt_value(r.disk_write); },
    [](const ProcessRow& r) { return opt_value(r.gpu); },
    [](const ProcessRow& r) { return opt_value(r.net_in) + opt_value(r.net_out); },
};

// Total order of doubles (NaN above everything), as a sortable integer.
std::int64_t total_order_key(double d) {
    std::int64_t bits = 0;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof d);
    // For a negative number the shift yields a mask of every bit but the sign, which reverses the
    // order of negatives. For example, -0.0 becomes -1, just below the 0 of +0.0.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

std::vector<ProcessRow> collect_process_rows(SysmonSampler& s, Instant now) {
    // Taken before the baseline moves to now; afterwards the interval just ended would be lost.
    const double elapsed = elapsed_seconds(s.process_baseline, now);
    s.reader.refresh_processes(now);
    s.process_baseline = now;

    std::vector<ProcessRow> rows;
    const bool rates = rate_window(elapsed);
    for (const auto& [pid, p] : s.reader.processes()) {
        ProcessRow row;
        row.pid = pid;
        row.name = p.name;
        row.cpu = std::isfinite(p.cpu) ? p.cpu : 0.0f;
        row.memory = p.memory;
        // Disk figures stay empty where the system keeps them from this account.
        if (rates && p.io) {
            // A counter that went backwards counts as no growth; plain unsigned subtraction would
            // wrap to a huge rate.
            auto grown = [](std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : 0; };
            row.disk_read = per_second(grown(p.read_bytes, p.read_before), elapsed);
            row.disk_write = per_second(grown(p.written_bytes, p.written_before), elapsed);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ProcessTable rank_processes(std::vector<ProcessRow> rows, std::uint32_t total) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<bool> keep(rows.size(), false);
    for (Metric metric : kMetrics) {
        // Sorts indices, so the rows stay put. The order carries over between metrics: equal
        // memory figures stay in the order the processor sort gave them. Comparing integer keys
        // keeps the ordering valid even for NaN.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return total_order_key(metric(rows[a])) > total_order_key(metric(rows[b]));
        });
        for (std::size_t i = 0; i < order.size() && i < kPerMetric; ++i)
            if (metric(rows[order[i]]) > 0) keep[order[i]] = true;
    }
    ProcessTable table;
    // Kept rows leave in their incoming order, not by rank, and each is moved once even if several
    // metrics chose it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (keep[i]) table.list.push_back(std::move(rows[i]));
    table.total = total;
    return table;
}

}  // namespace sysmon

// Which way the two run rows of a Codex sheet face, from their pixels.
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "library/analysis.h"

namespace library {
namespace {

// Each mask value stands for a 2 × 2 pixel block, so one mask spans 192 × 208 sheet pixels from
// the cell's corner.
constexpr int kMaskW = 96;
constexpr int kMaskH = 104;
constexpr std::uint8_t kMaskAlpha = 32;  // a block counts when some pixel's alpha is above this

using Mask = std::vector<std::uint8_t>;  // kMaskW × kMaskH, row-major

// One 2 × 2 block per value; blocks outside the sheet stay 0.
Mask cell_mask(const image::Rgba& sheet, std::uint32_t cell_x, std::uint32_t cell_y) {
    Mask mask(static_cast<std::size_t>(kMaskW) * kMaskH, 0);
    for (int my = 0; my < kMaskH; ++my) {
        for (int mx = 0; mx < kMaskW; ++mx) {
            bool on = false;
            // The first pixel above the threshold settles the block. Leaving at the sheet's edge
            // keeps alpha from being read outside the picture.
            for (int dy = 0; dy < 2 && !on; ++dy) {
                std::uint32_t y = cell_y + static_cast<std::uint32_t>(2 * my + dy);
                if (y >= sheet.height) break;
                for (int dx = 0; dx < 2; ++dx) {
                    std::uint32_t x = cell_x + static_cast<std::uint32_t>(2 * mx + dx);
                    if (x >= sheet.width) break;
                    if (sheet.alpha(x, y) > kMaskAlpha) {
                        on = true;
                        break;
                    }
                }
            }
            mask[static_cast<std::size_t>(my) * kMaskW + mx] = on ? 1 : 0;
        }
    }
    return mask;
}

// Shared 1s divided by the 1s of either mask: 30 shared out of 120 covered gives 0.25. Mirroring
// reads b's row from its right end. Two blank masks give 0, not a perfect match.
double overlap(const Mask& a, const Mask& b, bool mirrored) {
    int inter = 0, uni = 0;
    for (int y = 0; y < kMaskH; ++y) {
        const std::uint8_t* ra = &a[static_cast<std::size_t>(y) * kMaskW];
        const std::uint8_t* rb = &b[static_cast<std::size_t>(y) * kMaskW];
        for (int x = 0; x < kMaskW; ++x) {
            std::uint8_t va = ra[x];
            std::uint8_t vb = mirrored ? rb[kMaskW - 1 - x] : rb[x];
            inter += va & vb;
            uni += va | vb;
        }
    }
    return uni == 0 ? 0.0 : static_cast<double>(inter) / uni;
}

// Pairs each frame of the first row with its best match in the second, so the two rows need not be
// in step. The sum isn't averaged, so scores compare only for the same `as`.
double score(const std::vector<Mask>& as, const std::vector<Mask>& bs, bool mirrored) {
    double sum = 0;
    for (const Mask& a : as) {
        double best = 0;
        for (const Mask& b : bs) best = std::max(best, overlap(a, b, mirrored));
        sum += best;
    }
    return sum;
}

// Mean column of the 1s in rows [from, to], or none without any.
std::optional<double> mean_column(const Mask& m, int from, int to) {
    long sum = 0, count = 0;
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < kMaskW; ++x)
            if (m[static_cast<std::size_t>(y) * kMaskW + x]) {
                sum += x;
                ++count;
            }
    if (count == 0) return std::nullopt;
    return static_cast<double>(sum) / count;
}

// How far the top of the figure leans right of its middle, in mask columns.
std::optional<double> lean(const Mask& m) {
    int t = -1, l = -1;
    for (int y = 0; y < kMaskH; ++y) {
        bool any = false;
        for (int x = 0; x < kMaskW && !any; ++x) any = m[static_cast<std::size_t>(y) * kMaskW + x] != 0;
        if (any) {
            if (t < 0) t = y;
            l = y;
        }
    }
    if (t < 0) return std::nullopt;
    const double e = l - t;
    // The bands are shares of the figure's own height, so its place in the cell doesn't matter.
    // With t = 10 and l = 90, e is 80: the upper band is rows 10 to 34 and the middle band rows 46
    // to 66.
    const int upper_to = std::min(kMaskH - 1, static_cast<int>(std::trunc(t + 0.3 * e)));
    const int middle_from = static_cast<int>(std::trunc(t + 0.45 * e));
    const int middle_to = std::min(kMaskH - 1, static_cast<int>(std::trunc(t + 0.7 * e)));
    auto upper = mean_column(m, t, upper_to);
    auto middle = mean_column(m, middle_from, middle_to);
    // The upper band holds row t and so has a 1, but the middle band is blank when the figure has
    // a gap there.
    if (!upper || !middle) return std::nullopt;
    return *upper - *middle;
}

// Frames without a lean are left out of the average instead of pulling it towards 0.
double mean_lean(const std::vector<Mask>& masks) {
    double sum = 0;
    int count = 0;
    for (const Mask& m : masks)
        if (auto v = lean(m)) {
            sum += *v;
            ++count;
        }
    return count == 0 ? 0.0 : sum / count;
}

Facing other(Facing f) { return f == Facing::Right ? Facing::Left : Facing::Right; }

}  // namespace

// First decides by overlap whether the second run row mirrors the first or repeats it, then reads
// the direction from the leans. No answer comes back when a row is missing or has no frames, or
// when the lean is too small to trust.
std::optional<RunFacing> detect_run_facing(const image::Rgba& sheet, const std::vector<RowInfo>& rows) {
    if (rows.size() < 3) return std::nullopt;
    const std::uint32_t k = std::min<std::uint32_t>(kColumns, rows[1].frames);
    const std::uint32_t m = std::min<std::uint32_t>(kColumns, rows[2].frames);
    std::vector<Mask> as, bs;
    for (std::uint32_t c = 0; c < k; ++c) as.push_back(cell_mask(sheet, kCellWidth * c, kCellHeight * 1));
    for (std::uint32_t c = 0; c < m; ++c) bs.push_back(cell_mask(sheet, kCellWidth * c, kCellHeight * 2));
    if (as.empty() || bs.empty()) return std::nullopt;

    const double mirrored = score(as, bs, true);
    const double plain = score(as, bs, false);
    const double h = mean_lean(as);
    const double i = mean_lean(bs);

    auto width = [](const RowInfo& r) { return r.right > r.left ? static_cast<double>(r.right - r.left) : 0.0; };
    // The wider row, halved because a mask column spans two pixels; the leans are measured against
    // it.
    const double w = std::max(width(rows[1]), width(rows[2])) / 2.0;
    if (!(w > 0)) return std::nullopt;

    // Mirrored rows lean opposite ways, so subtracting makes them reinforce each other: h = 3 and
    // i = -1 give o = 2, row 1 right and row 2 left. A tie counts as mirrored.
    if (mirrored >= plain) {
        const double o = (h - i) / 2.0;
        if (std::abs(o) / w < 0.01) return std::nullopt;
        Facing row1 = o > 0 ? Facing::Right : Facing::Left;
        return RunFacing{row1, other(row1), 1};
    }
    // Rows facing the same way are averaged instead: h = 1 and i = 3 give 2, so both face right,
    // and the last value is 2 because the second row leans more.
    const double o = (h + i) / 2.0;
    if (std::abs(o) / w < 0.01) return std::nullopt;
    Facing both = o > 0 ? Facing::Right : Facing::Left;
    return RunFacing{both, both, static_cast<std::uint8_t>(std::abs(h) < std::abs(i) ? 2 : 1)};
}

}  // namespace library

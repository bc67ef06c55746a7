/*
 * Measures a pet's sprite sheet and keeps the result beside a thumbnail in the pet's private
 * folder. analyse_sheet decodes the image, has analyse_rows find each row's frame count and
 * visible box, cuts the thumbnail from the first box, and writes both files. Later, read_analysis
 * parses the stored record and reuse_cached_analysis decides whether it still fits the sheet,
 * judging by its stamp and format. Anything unreadable or outdated gives an empty result, so the
 * sheet can be analysed afresh. Boxes are in cell coordinates, with right and bottom one past the
 * last visible pixel.
 */
#include "library/analysis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/files.h"
#include "json/json.h"
#include "library/errors.h"
#include "library/json_cursor.h"
#include "library/readers.h"
#include "library/text.h"

namespace library {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFigurePixels = 4;  // a Codex cell holds a figure from this many visible pixels

// Counts visible pixels and stops at the fourth, so three stray ones do not make a figure. The
// cell is cut to the sheet's edges, and one wholly outside it has no figure.
bool cell_has_figure(const image::Rgba& sheet, std::uint32_t ox, std::uint32_t oy) {
    std::uint32_t seen = 0;
    const std::uint32_t x_end = std::min(sheet.width, ox + kCellWidth);
    const std::uint32_t y_end = std::min(sheet.height, oy + kCellHeight);
    for (std::uint32_t y = oy; y < y_end; ++y) {
        const std::uint8_t* row = sheet.at(0, y);
        for (std::uint32_t x = ox; x < x_end; ++x) {
            // Pixels are four bytes with alpha last, so column x has its alpha at x * 4 + 3.
            if (row[static_cast<std::size_t>(x) * 4 + 3] >= kVisibleAlpha && ++seen >= kFigurePixels) return true;
        }
    }
    return false;
}

// Replaces `target` through a temporary file of its own beside it, so that
// readers never see a half-written cache.
base::Status replace_cache_file(const fs::path& target, std::string_view bytes) {
    // The process id separates processes and the counter separates writes within one: the first
    // two writes of thumb.png in process 4242 use thumb.png.4242-0.tmp and thumb.png.4242-1.tmp.
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    if (auto written = base::write_replacing(tmp, target, bytes); !written)
        return base::unexpected(io_error(written.error()));
    return {};
}

json::Value run_facing_value(const std::optional<RunFacing>& run) {
    // An unknown facing becomes a JSON null, so the record has its "run" key either way.
    if (!run) return nullptr;
    json::Value v = json::Value::object();
    v["row1"] = std::string(facing_word(run->row1));
    v["row2"] = std::string(facing_word(run->row2));
    v["base"] = run->base;
    return v;
}

using jsonc::Cursor;
using jsonc::Kind;

// Reads one row strictly: each of the five fields must appear exactly once, in any order, while
// unknown keys are skipped. A failure here fails the whole record.
jsonc::R<RowInfo> read_row_info(Cursor& c) {
    RowInfo row;
    std::uint32_t seen = 0;
    Kind kind = TRY(c.peek());
    if (kind != Kind::Object) return base::unexpected(c.error("invalid type, expected struct RowInfo"));
    TRY_STATUS(c.begin_object());
    while (auto key = TRY(c.next_key())) {
        std::uint32_t* field = nullptr;
        std::uint32_t bit = 0;
        if (*key == "frames") field = &row.frames, bit = 1;
        else if (*key == "bottom") field = &row.bottom, bit = 2;
        else if (*key == "top") field = &row.top, bit = 4;
        else if (*key == "left") field = &row.left, bit = 8;
        else if (*key == "right") field = &row.right, bit = 16;
        if (!field) {
            TRY_STATUS(c.skip_value());
            continue;
        }
        if (seen & bit) return base::unexpected(c.error("duplicate field"));
        seen |= bit;
        *field = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, 0xFFFFFFFFu, "u32")));
    }
    // The five bits add up to 31; a row without "right" reaches only 15 and is refused.
    if (seen != 31) return base::unexpected(c.error("missing field"));
    return row;
}

jsonc::R<Analysis> read_analysis_record(Cursor& c) {
    Analysis a;
    std::uint32_t seen = 0;
    Kind kind = TRY(c.peek());
    if (kind != Kind::Object) return base::unexpected(c.error("invalid type, expected struct Analysis"));
    TRY_STATUS(c.begin_object());
    while (auto key = TRY(c.next_key())) {
        std::uint32_t bit = *key == "analysis" ? 1 : *key == "stamp" ? 2 : *key == "version" ? 4
                          : *key == "hash" ? 8 : *key == "rows" ? 16 : *key == "run" ? 32 : 0;
        if (bit == 0) {
            TRY_STATUS(c.skip_value());
            continue;
        }
        if (seen & bit) return base::unexpected(c.error("duplicate field"));
        seen |= bit;
        switch (bit) {
            case 1:
                // A null leaves the format number empty, which still parses but can never match
                // the current format in reuse_cached_analysis.
                if (TRY(c.peek()) == Kind::Null) {
                    TRY_STATUS(c.read_null());
                } else {
                    a.analysis = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, 0xFFFFFFFFu, "u32")));
                }
                break;
            case 2: a.stamp = TRY(jsonc::read_string_value(c)); break;
            case 4: a.version = static_cast<std::uint8_t>(TRY(jsonc::read_unsigned(c, 255, "u8"))); break;
            case 8: a.hash = TRY(jsonc::read_string_value(c)); break;
            case 16: {
                if (TRY(c.peek()) != Kind::Array) return base::unexpected(c.error("expected a sequence"));
                TRY_STATUS(c.begin_array());
                while (TRY(c.next_element())) a.rows.push_back(TRY(read_row_info(c)));
                break;
            }
            case 32: a.run = TRY(read_run_facing(c)); break;
        }
    }
    // Only stamp, version, hash and rows are required. A record without "analysis" is readable but
    // not reusable, and one without "run" just has no facing.
    if ((seen & (2 | 4 | 8 | 16)) != (2 | 4 | 8 | 16)) return base::unexpected(c.error("missing field"));
    TRY_STATUS(c.finish());
    return a;
}

// Accepts lower-case digits only. An empty string passes, so a caller that needs a minimum length
// must check it separately.
bool is_hex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

}  // namespace

image::Limits sheet_decode_limits() { return image::Limits{8192, 8192, 128ull * 1024 * 1024}; }

// Frame count for a row in which no figure was found: row 3 gives 4, and rows from 11 on, past the
// table, give 1.
std::uint32_t default_frames(std::size_t row) {
    static constexpr std::uint32_t kDefaults[] = {6, 8, 8, 4, 5, 8, 6, 6, 6, 8, 8};
    return row < std::size(kDefaults) ? kDefaults[row] : 1;
}

// Finds one box that holds the visible pixels of all the given cells, so that every frame of a row
// can share it. Cells with visible columns 10 to 20 and 5 to 15 give left 5 and right 21.
RowInfo measure_rows(const image::Rgba& sheet, std::span<const CellOrigin> origins, std::uint32_t cell_w,
                     std::uint32_t cell_h, std::uint32_t frames) {
    // The box starts inside out, so the first visible pixel sets all four sides.
    std::uint32_t left = cell_w, top = cell_h, right = 0, bottom = 0;
    for (const CellOrigin& o : origins) {
        // Besides skipping cells outside the sheet, this keeps the unsigned subtractions below
        // from wrapping round.
        if (o.x >= sheet.width || o.y >= sheet.height) continue;
        const std::uint32_t w = std::min(cell_w, sheet.width - o.x);
        const std::uint32_t h = std::min(cell_h, sheet.height - o.y);
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* row = sheet.at(o.x, o.y + y);
            // Only the row's first and last visible pixel matter for the box.
            std::uint32_t first = w, last = 0;
            for (std::uint32_t x = 0; x < w; ++x) {
                if (row[static_cast<std::size_t>(x) * 4 + 3] >= kVisibleAlpha) {
                    first = x;
                    break;
                }
            }
            if (first == w) continue;
            // The comparison sees x before it is lowered, so with w 8 and first 3 the body visits
            // 7 down to 3. It ends at first at the latest, which is known to be visible, so last
            // is always set.
            for (std::uint32_t x = w; x-- > first;) {
                if (row[static_cast<std::size_t>(x) * 4 + 3] >= kVisibleAlpha) {
                    last = x;
                    break;
                }
            }
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    // Any visible pixel makes right at least 1, so 0 means there was none and the whole cell
    // becomes the box. Mind the field order: frames, bottom, top, left, right.
    if (right == 0) return RowInfo{frames, cell_h, 0, 0, cell_w};
    return RowInfo{frames, bottom, top, left, right};
}

std::vector<RowInfo> analyse_rows(const image::Rgba& sheet, const std::optional<AnimationMeta>& animation) {
    std::vector<RowInfo> rows;
    if (animation) {
        const AnimationMeta& a = *animation;
        // Without columns no frame can be placed and the division below would be by zero, so the
        // whole cell is taken unmeasured.
        if (a.columns == 0) return {RowInfo{a.frames, a.cell_height, 0, 0, a.cell_width}};
        // Frames run left to right, then down: with 3 columns, frame 4 lies in column 1 of row 1.
        // The whole animation counts as a single row.
        std::vector<CellOrigin> origins;
        origins.reserve(a.frames);
        for (std::uint32_t i = 0; i < a.frames; ++i)
            origins.push_back({a.cell_width * (i % a.columns), a.cell_height * (i / a.columns)});
        rows.push_back(measure_rows(sheet, origins, a.cell_width, a.cell_height, a.frames));
        return rows;
    }
    // The division drops a strip at the bottom that is lower than a cell; a sheet lower than one
    // cell has no rows.
    const std::uint32_t count = sheet.height / kCellHeight;
    for (std::uint32_t r = 0; r < count; ++r) {
        std::uint32_t frames = 0;
        // The count reaches to the last cell with a figure, gaps included: figures in columns 0, 1
        // and 3 give 4 frames.
        for (std::uint32_t c = 0; c < kColumns; ++c)
            if (cell_has_figure(sheet, kCellWidth * c, kCellHeight * r)) frames = c + 1;
        if (frames == 0) frames = default_frames(r);
        std::vector<CellOrigin> origins;
        for (std::uint32_t c = 0; c < std::min(frames, kColumns); ++c) origins.push_back({kCellWidth * c, kCellHeight * r});
        // The box takes in single visible pixels, though a cell needs several to count as a frame.
        // An entirely blank row gets its default count and a whole-cell box.
        rows.push_back(measure_rows(sheet, origins, kCellWidth, kCellHeight, frames));
    }
    return rows;
}

// Joins size and modification time, so 1200 bytes changed at 5000000000 ns give "1200-5000000000".
// Times before the epoch count as 0.
std::string file_stamp(std::uint64_t size, std::int64_t mtime_ns) {
    return std::to_string(size) + "-" + std::to_string(mtime_ns < 0 ? 0 : mtime_ns);
}

base::Result<std::string> file_stamp(const fs::path& path, bool follow) {
    struct stat st {};
    // With follow unset a link is stamped for itself, not for the file it leads to.
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return base::unexpected(io_error(errno));
    std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (st.st_mtim.tv_sec < 0) ns = 0;
    return file_stamp(static_cast<std::uint64_t>(st.st_size), ns);
}

// Missing bytes and a broken record give the same empty result, since the remedy is the same:
// analyse again.
std::optional<Analysis> read_analysis(std::optional<std::string_view> bytes) {
    if (!bytes) return std::nullopt;
    Cursor c(*bytes, 16);
    auto r = read_analysis_record(c);
    if (!r.ok()) return std::nullopt;
    return std::move(r).value();
}

std::optional<Analysis> reuse_cached_analysis(std::optional<Analysis> cached, std::string_view stamp,
                                              const fs::path& private_dir) {
    // A changed size or time makes the stamp differ, and a new kAnalysisFormat retires every
    // record written under another number.
    if (!cached || cached->analysis != kAnalysisFormat || cached->stamp != stamp) return std::nullopt;
    // A record that could not give the addresses' version tag, or names a
    // version no sheet has, is analysed again rather than trusted.
    if (cached->hash.size() < 8 || !is_hex(cached->hash) || cached->version < 1 || cached->version > 2 ||
        cached->rows.empty())
        return std::nullopt;
    struct stat st {};
    // The record is of no use without its thumbnail, so a deleted thumb.png also leads to a new
    // analysis.
    if (::stat((private_dir / "thumb.png").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return cached;
}

// The key names must stay in step with read_analysis_record, which skips names it does not know
// and then refuses the record for the missing field.
std::string write_analysis(const Analysis& a) {
    json::Value v = json::Value::object();
    v["analysis"] = a.analysis.value_or(kAnalysisFormat);
    v["stamp"] = a.stamp;
    v["version"] = a.version;
    v["hash"] = a.hash;
    json::Value rows = json::Value::array();
    for (const RowInfo& r : a.rows) {
        json::Value row = json::Value::object();
        row["frames"] = r.frames;
        row["bottom"] = r.bottom;
        row["top"] = r.top;
        row["left"] = r.left;
        row["right"] = r.right;
        rows.push_back(std::move(row));
    }
    v["rows"] = std::move(rows);
    v["run"] = run_facing_value(a.run);
    return json::write_compact(v);
}

// Decoding, measuring, encoding and stamping all come before the first write, so a failure in any
// of them leaves an existing cache as it was.
base::Result<Analysis> analyse_sheet(const fs::path& sheet_path, std::string_view bytes, SheetFormat format,
                                     std::uint8_t version, const std::optional<AnimationMeta>& animation,
                                     std::optional<Facing> run_facing, const fs::path& private_dir) {
    const image::Bytes data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    image::Rgba sheet = TRY(image::decode_first(data, format, sheet_decode_limits()));

    Analysis result;
    result.analysis = kAnalysisFormat;
    result.version = version;
    result.rows = analyse_rows(sheet, animation);
    // Only a sheet without animation data has run rows. A given facing of Right is stored as row1
    // Right, row2 Left and base 1; without one, the facing is detected from the measured rows.
    if (!animation) {
        if (run_facing) {
            result.run = RunFacing{*run_facing, *run_facing == Facing::Right ? Facing::Left : Facing::Right, 1};
        } else {
            result.run = detect_run_facing(sheet, result.rows);
        }
    }

    // Thumbnail: the first cell cut to the first row's box.
    const RowInfo& first = result.rows.empty() ? RowInfo{} : result.rows.front();
    // The first cell starts at the sheet's corner, so its box can be used as sheet coordinates.
    // With left 10, right 50 and a sheet 200 wide, x is 10 and w is min(190, 40), so 40.
    const std::uint32_t x = std::min(first.left, sheet.width);
    const std::uint32_t y = std::min(first.top, sheet.height);
    const std::uint32_t w = std::max<std::uint32_t>(1, std::min(sheet.width - x, first.right - std::min(first.right, first.left)));
    const std::uint32_t h = std::max<std::uint32_t>(1, std::min(sheet.height - y, first.bottom - std::min(first.bottom, first.top)));
    // A box that starts at the very edge still gives one pixel: at width 100 and x 100 the crop
    // starts at 99 and is 1 wide. This needs a sheet at least one pixel in each direction.
    image::Rgba thumb = image::crop(sheet, std::min(x, sheet.width - 1), std::min(y, sheet.height - 1),
                                    std::min(w, sheet.width - std::min(x, sheet.width - 1)),
                                    std::min(h, sheet.height - std::min(y, sheet.height - 1)));
    std::string thumb_png = TRY(image::encode_png(thumb));

    result.stamp = TRY(file_stamp(sheet_path, true));
    // Taken over the file's bytes, not the decoded pixels, so re-encoding the same picture changes
    // the hash.
    result.hash = sha256_hex(bytes);

    std::error_code ec;
    fs::create_directories(private_dir, ec);
    if (ec) return base::unexpected(io_error(ec));
    // The private folder sits inside a folder that came from outside; a link
    // planted there must not send our writes elsewhere.
    struct stat st {};
    // create_directories is content with an existing link to a folder, so the entry itself is
    // looked at here without following it.
    if (::lstat(private_dir.c_str(), &st) != 0) return base::unexpected(io_error(errno));
    if (!S_ISDIR(st.st_mode)) return base::fail(private_dir.string() + " must be a folder, not a link");
    // The thumbnail goes first and the record last: if the second write fails, no new record
    // vouches for a cache that is only half renewed.
    TRY_STATUS(replace_cache_file(private_dir / "thumb.png", thumb_png));
    TRY_STATUS(replace_cache_file(private_dir / "analysis.json", write_analysis(result)));
    return result;
}

}  // namespace library

/*
 * Opens zip archives through libzip, reads entries within size limits and picks out the manifest,
 * the sheet and the images. ZipArchive::open_fd first walks the central directory itself, then
 * lets libzip open the same descriptor and accepts the archive just when both agree.
 * list_zip_records turns the archive into a filtered list of records, which the find and filter
 * functions search by name. They return positions in that list, which differ from archive indexes
 * once an entry was skipped; read_zip_entry uses the archive index kept in the record.
 */
#include "library/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "base/errno_text.h"
#include "library/source_file.h"
#include "library/text.h"

namespace library {

namespace {

// The LibraryError text of a libzip failure.
std::string zip_error_text(int code, int system_code) {
    switch (code) {
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_OPEN:
        case ZIP_ER_TELL:
            // A system code of 0 carries no reason, so EIO stands in for it.
            return "i/o error: " + base::errno_text(system_code ? system_code : EIO);
        case ZIP_ER_MEMORY:
            return "i/o error: " + base::errno_text(ENOMEM);
        case ZIP_ER_NOZIP:
            return "invalid Zip archive: could not find central directory end";
        case ZIP_ER_INCONS:
            return "invalid Zip archive: the archive is inconsistent";
        case ZIP_ER_EOF:
            return "invalid Zip archive: unexpected end of file";
        case ZIP_ER_CRC:
            return "invalid Zip archive: checksum mismatch";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return "invalid Zip archive: compressed data is corrupt";
        case ZIP_ER_MULTIDISK:
            return "unsupported Zip archive: archives spanning several disks are not supported";
        case ZIP_ER_ENCRNOTSUPP:
            return "unsupported Zip archive: encryption method not supported";
        case ZIP_ER_NOENT:
        case ZIP_ER_DELETED:
            return "specified file not found in archive";
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return "provided password is incorrect";
        default: {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            // The text belongs to `error`, so it is copied into a string before zip_error_fini
            // releases it.
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            // Lower-cased because it continues a sentence after the colon.
            if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            return "invalid Zip archive: " + text;
        }
    }
}

// Builds the failure as a copy of the text, so callers may finish or close the error's owner right
// after this call.
base::Unexpected<base::Error> zip_failure(zip_error_t* error) {
    return base::fail(zip_error_text(zip_error_code_zip(error), zip_error_code_system(error)));
}

// Zip stores its numbers with the low byte first. Reading byte by byte works for any alignment and
// host byte order; the caller must make sure that enough bytes are there.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Fills the whole buffer or fails; reaching the end of the file early counts as failure. pread
// leaves the descriptor's position alone, so the stream that open_fd later makes from it is not
// disturbed.
bool read_at(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Where the central directory lies, as the end records say.
struct DirectoryPlace {
    std::uint64_t count = 0;   // entries claimed
    std::uint64_t start = 0;   // first byte of the directory
    std::uint64_t size = 0;    // its length in bytes
};

// Finds the end-of-directory record (and its zip64 form) from the end of
// the file. libzip builds its own directory afterwards; this look is ours so
// that an archive claiming millions of entries costs nothing, and so that
// entry names can be seen as stored (libzip turns a NUL in a name into a
// blank). None when no record is found: libzip then gives its own error.
std::optional<DirectoryPlace> find_directory(int fd, std::uint64_t file_size) {
    constexpr std::uint64_t kEocd = 22, kMaxComment = 65535, kLocator = 20, kRecord64 = 56;
    if (file_size < kEocd) return std::nullopt;
    // At most 22 + 65535 + 20 = 65577 bytes: the record, the longest comment that can follow it,
    // and the zip64 locator that may stand before it.
    std::uint64_t tail = std::min<std::uint64_t>(file_size, kEocd + kMaxComment + kLocator);
    std::vector<unsigned char> buf(tail);
    const std::uint64_t base = file_size - tail;
    if (!read_at(fd, buf.data(), buf.size(), base)) return std::nullopt;
    // Searches backwards from the last place where a full record still fits, tail - 22, down to 0,
    // so the signature nearest to the end of the file wins.
    for (std::uint64_t i = tail - kEocd + 1; i-- > 0;) {
        const unsigned char* p = buf.data() + i;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        DirectoryPlace place;
        // The record holds two counts, for this disk and for the whole archive. Taking the larger
        // one keeps a small value in one field from hiding a large one in the other.
        place.count = std::max(le16(p + 8), le16(p + 10));
        place.size = le32(p + 12);
        std::uint64_t end = base + i;  // the directory ends where this record starts
        // Without 20 bytes ahead of the record in the buffer there is no room for a locator, and
        // the plain values stand.
        if (i >= kLocator) {
            const unsigned char* loc = p - kLocator;
            if (loc[0] == 'P' && loc[1] == 'K' && loc[2] == 6 && loc[3] == 7) {
                unsigned char rec[kRecord64];
                std::uint64_t at = le64(loc + 8);
                std::uint64_t record_end = base + i - kLocator;
                // The record sits right before the locator; a prefix before
                // the archive moves it, so trust the position over `at`.
                if (record_end >= kRecord64) at = record_end - kRecord64;
                if (read_at(fd, rec, sizeof rec, at) && rec[0] == 'P' && rec[1] == 'K' && rec[2] == 6 && rec[3] == 6) {
                    // The zip64 record replaces the count and size, whose fields in the plain
                    // record are too narrow for large archives.
                    place.count = std::max(le64(rec + 24), le64(rec + 32));
                    place.size = le64(rec + 40);
                    // The directory now ends where the zip64 record begins, not at the plain end
                    // record.
                    end = at;
                }
            }
        }
        // The start is counted back from the end, not taken from the stored offset, so data put
        // before the archive does not shift it: a record at 1000 with size 200 gives 800. A size
        // beyond the end is cut to cover everything from byte 0.
        place.start = place.size <= end ? end - place.size : 0;
        if (place.size > end) place.size = end;
        return place;
    }
    return std::nullopt;
}

// One directory header as read by our own walk. The checksum and compressed size are there to be
// compared with libzip's view of the same entry.
struct RawEntry {
    std::string name;  // exactly as stored
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;  // 0xFFFFFFFF: in the zip64 extra field
};

// The directory's entries as stored, in order; none when the directory does
// not read as `place.count` well-formed headers.
std::optional<std::vector<RawEntry>> read_raw_entries(int fd, const DirectoryPlace& place) {
    constexpr std::uint64_t kHeader = 46;
    // At most 64 headers with names, extras and comments of 64 KiB each.
    if (place.size > kZipMaxEntries * (kHeader + 3 * 65535ull)) return std::nullopt;
    // Allocated only after the bound above, so a large claimed size cannot demand a large buffer.
    std::vector<unsigned char> dir(place.size);
    if (!read_at(fd, dir.data(), dir.size(), place.start)) return std::nullopt;
    std::vector<RawEntry> names;
    std::uint64_t at = 0;
    for (std::uint64_t n = 0; n < place.count; ++n) {
        // `at` never passes dir.size(), because each entry's total is checked before it is added;
        // the subtraction therefore cannot wrap.
        if (dir.size() - at < kHeader) return std::nullopt;
        const unsigned char* h = dir.data() + at;
        if (h[0] != 'P' || h[1] != 'K' || h[2] != 1 || h[3] != 2) return std::nullopt;
        std::uint64_t name_len = le16(h + 28), extra_len = le16(h + 30), comment_len = le16(h + 32);
        // The lengths are 16-bit values held in 64 bits, so this sum cannot overflow.
        std::uint64_t total = kHeader + name_len + extra_len + comment_len;
        if (dir.size() - at < total) return std::nullopt;
        names.push_back({std::string(reinterpret_cast<const char*>(h + kHeader), name_len), le32(h + 16),
                         le32(h + 20)});
        at += total;
    }
    return names;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Accepts relative names that stay inside their root, with both slash kinds as separators whatever
// the platform. An empty name, a NUL, a leading separator or a drive prefix such as "C:" is
// refused outright.
bool is_safe_entry_name(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    if (is_sep(name[0])) return false;  // root, "\\server\share", "\\?\", "\\.\"
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    // Counts folders below the root. "a/../b" goes 1, 0, 1 and passes; "a/../../b" reaches -1 and
    // fails at once, even though it goes down again later.
    long depth = 0;
    std::size_t start = 0;
    // The "<=" lets a trailing separator yield one last empty part, which leaves the depth alone;
    // start then passes the size and the loop ends.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_sep(name[end])) ++end;
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

base::Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    int fd = TRY(open_regular_file(path));
    return open_fd(fd);
}

// Takes over `fd`: each failing path closes it, directly or through the stream, source or archive
// that holds it by then, so the caller must not close it.
base::Result<ZipArchive> ZipArchive::open_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::fail("i/o error: " + base::errno_text(errno ? errno : EINVAL));
    }
    auto place = find_directory(fd, static_cast<std::uint64_t>(st.st_size));
    // Checked before libzip sees the file, so that it does not build a directory for a huge
    // claimed count.
    if (place && place->count > kZipMaxEntries) {
        ::close(fd);
        return base::fail("zip has too many files to be a pet");
    }
    std::optional<std::vector<RawEntry>> raw;
    // Must come before the stream is made, while `fd` is still ours to use and close. A failed
    // walk is not reported yet: libzip gets the chance to give its own error first.
    if (place) raw = read_raw_entries(fd, *place);
    zip_error_t error;
    zip_error_init(&error);
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        int code = errno;
        ::close(fd);
        return base::fail("i/o error: " + base::errno_text(code));
    }
    // On success the source owns the stream; on failure it is still ours, which is why the next
    // branch closes it.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        std::fclose(file);
        auto failure = zip_failure(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller; freeing it also closes the stream.
        zip_source_free(source);
        auto failure = zip_failure(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_error_fini(&error);
    // From here `result` owns the archive, and its destructor discards it on the early return
    // below.
    ZipArchive result(archive);
    // Our directory walk and libzip's must agree entry by entry (names may
    // differ: libzip shows a NUL as a blank and may prefer a Unicode name
    // from an extra field); otherwise the archive is not what it seems.
    std::uint64_t count = result.entry_count();
    // A missing walk counts as disagreement, so an archive that libzip accepts is still refused
    // when its headers could not be read here.
    bool agree = raw && raw->size() == count;
    for (std::uint64_t i = 0; agree && i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const RawEntry& mine = (*raw)[i];
        // The checksum must match for each entry. The compressed size is skipped when the header
        // holds just the marker for a zip64 value, since the walk does not read extra fields.
        agree = zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_CRC) &&
                st.crc == mine.crc &&
                (mine.compressed == 0xFFFFFFFF || ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size == mine.compressed));
    }
    if (!agree) return base::fail("invalid Zip archive: the central directory is inconsistent");
    // Done after the agreement check, so position i in raw_names_ and libzip's index i mean the
    // same entry; entry() relies on this.
    for (RawEntry& e : *raw) result.raw_names_.push_back(std::move(e.name));
    return result;
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), raw_names_(std::move(other.raw_names_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    if (this != &other) {
        // Lets go of the archive held so far before taking the other one; the self check above
        // keeps this from discarding the one being moved.
        if (archive_) zip_discard(archive_);
        archive_ = std::exchange(other.archive_, nullptr);
        raw_names_ = std::move(other.raw_names_);
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (archive_) zip_discard(archive_);
}

std::uint64_t ZipArchive::entry_count() const {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    // libzip reports failure as a negative number, which would become a huge count if merely cast.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

base::Result<ZipEntryInfo> ZipArchive::entry(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0) return zip_failure(zip_get_error(archive_));
    ZipEntryInfo info;
    // Taken from our own walk, since libzip's name may differ from the stored bytes.
    info.raw_name = index < raw_names_.size() ? raw_names_[index] : std::string();
    // Fields that libzip does not mark as valid become 0. An unknown size therefore passes the
    // first limit check in read(), and the count of bytes really unpacked decides.
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    return info;
}

// Unpacks one entry into memory. `name` serves just the error texts. Size, encryption and method
// are checked before any data is unpacked.
base::Result<std::string> ZipArchive::read(std::uint64_t index, std::string_view name,
                                           std::uint64_t limit) const {
    ZipEntryInfo info = TRY(entry(index));
    if (info.size > limit) return base::fail(std::string(name) + " is too large");
    if (info.encrypted) return base::fail("zip is password-protected");
    if (info.method != ZIP_CM_STORE && info.method != ZIP_CM_DEFLATE)
        return base::fail("compression method not supported: " + std::to_string(info.method));
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) return zip_failure(zip_get_error(archive_));
    std::string out;
    // The declared size is only a hint: never trust it beyond the limit.
    out.reserve(static_cast<std::size_t>(std::min(info.size, limit) + 1));
    std::array<char, 64 * 1024> chunk;
    // One byte past the limit is enough to prove an entry too large: with limit 100 the loop stops
    // at 101 bytes, however much more the entry would unpack to.
    const std::uint64_t cap = limit + 1;
    while (out.size() < cap) {
        std::uint64_t want = std::min<std::uint64_t>(chunk.size(), cap - out.size());
        zip_int64_t got = zip_fread(file, chunk.data(), want);
        if (got < 0) {
            // The text is taken from the file's error before zip_fclose releases it.
            auto failure = zip_failure(zip_file_get_error(file));
            zip_fclose(file);
            return failure;
        }
        if (got == 0) break;
        // Grow by doubling, but never past what the limit lets through.
        if (out.capacity() - out.size() < static_cast<std::size_t>(got))
            out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::max<std::uint64_t>(out.size() * 2, out.size() + got))));
        out.append(chunk.data(), static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    if (out.size() > limit) return base::fail(std::string(name) + " is too large");
    return out;
}

base::Result<std::vector<ZipRecord>> list_zip_records(const ZipArchive& archive) {
    const std::uint64_t count = archive.entry_count();
    if (count > kZipMaxEntries) return base::fail("zip has too many files to be a pet");
    std::vector<ZipRecord> records;
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        ZipEntryInfo info = TRY(archive.entry(index));
        // Tested before the skips below, so one encrypted entry fails the whole archive even if it
        // would have been left out.
        if (info.encrypted) return base::fail("zip is password-protected");
        const std::string& raw = info.raw_name;
        // A trailing separator marks a folder, which has nothing to read.
        if (!raw.empty() && is_sep(raw.back())) continue;
        // Judged on the stored bytes, before they are changed for display. An unsafe name drops
        // that entry alone and does not fail the archive.
        if (!is_safe_entry_name(raw)) continue;
        std::string name = utf8_lossy(raw);
        std::replace(name.begin(), name.end(), '\\', '/');
        std::string_view last = name;
        if (auto slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
        // Side files that macOS adds when zipping, such as "__MACOSX/cat/._pet.json"; they would
        // otherwise be taken for real images or sheets.
        if (name.starts_with("__MACOSX/") || last.starts_with("._")) continue;
        // Stops at the largest value instead of wrapping, so huge declared sizes cannot add up to
        // a small total. Skipped entries do not count.
        total = info.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + info.size;
        // Keeps the archive index, since positions in `records` shift with each skipped entry.
        records.push_back({std::move(name), index, info.size});
    }
    if (total > kZipMaxUnpacked) return base::fail("zip is larger than 64 MB unpacked");
    return records;
}

namespace {

// Serves as the depth of a name: "pet.json" has 0, "cat/pet.json" has 1.
std::size_t slashes(std::string_view name) { return static_cast<std::size_t>(std::count(name.begin(), name.end(), '/')); }

std::string_view last_part(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Index of the shallowest record passing `match`, the earliest on a tie.
template <typename Match>
std::optional<std::size_t> shallowest(const std::vector<ZipRecord>& records, Match match) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!match(records[i].name)) continue;
        // The strict "<" keeps the earlier record when depths are equal.
        if (!best || slashes(records[i].name) < slashes(records[*best].name)) best = i;
    }
    return best;
}

}  // namespace

std::optional<std::size_t> find_zip_manifest(const std::vector<ZipRecord>& records) {
    return shallowest(records, [](std::string_view name) {
        // The slash in the suffix demands a whole file name, so "my-pet.json" does not match. Case
        // matters.
        return name == "pet.json" || name.ends_with("/pet.json");
    });
}

std::optional<std::size_t> find_zip_sheet(const std::vector<ZipRecord>& records,
                                          const std::optional<std::string>& wanted) {
    // An exact match on the full path wins at any depth. If there is none, the search goes on to
    // the usual sheet names as though nothing had been asked for.
    if (wanted) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].name == *wanted) return i;
    }
    return shallowest(records, [](std::string_view name) {
        std::string_view last = last_part(name);
        return last == "spritesheet.png" || last == "spritesheet.webp";
    });
}

std::vector<std::size_t> filter_image_files(const std::vector<ZipRecord>& records) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string_view last = last_part(records[i].name);
        auto dot = last.rfind('.');
        // Looks for the dot in the last part alone, so "v1.png/readme" is not taken for an image.
        if (dot == std::string_view::npos) continue;
        std::string_view ext = last.substr(dot + 1);
        // Case is ignored, so "cat.PNG" counts. The extension is the only test; the content is not
        // looked at here.
        if (base::iequals_ascii(ext, "webp") || base::iequals_ascii(ext, "png") || base::iequals_ascii(ext, "gif")) out.push_back(i);
    }
    return out;
}

base::Result<std::string> read_zip_entry(const ZipArchive& archive, const ZipRecord& record,
                                         std::uint64_t limit) {
    return archive.read(record.index, record.name, limit);
}

}  // namespace library

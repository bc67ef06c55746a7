/*
 * Cleans, trims, case-maps and hashes text, makes pet ids from names, and reads regular files up
 * to a cap. The cleaner and the case mappers turn UTF-8 into code points, work on those and encode
 * the result again, with each undecodable byte becoming U+FFFD on the way. The two white-space
 * trimmers instead track byte offsets and return views into the caller's text, which must outlive
 * them. slug_from_name combines trimming, lower-casing and hashing, and read_file_limited adds a
 * size check on top of read_regular_prefix.
 */
#include "library/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <sodium.h>
#include <utf8proc.h>

#include "library/errors.h"

namespace library {
namespace {

// A case mapping that can give more than one character. Unused slots of `to` hold 0 and are
// skipped on output; a table of these must be sorted by `code`, because find_multi searches it by
// halves.
struct MultiMapping {
    char32_t code;
    std::array<char32_t, 3> to;
};
#include "library/special_casing.inc"

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it; invalid bytes give U+FFFD
// and advance by one.
char32_t next_code(std::string_view text, std::size_t& pos) {
    // Needs pos < text.size(). The position moves forward on either branch, so loops that call
    // this until the end of the text do finish.
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0) {
        pos += 1;
        return kReplacement;
    }
    pos += static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

void append_utf8(std::string& out, char32_t cp) {
    // Four bytes hold the longest UTF-8 form of a code point.
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    // Each code point uses up at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(next_code(text, pos));
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_dropped(char32_t c) {
    // The first range includes tab and line breaks, so clean_text turns "a\tb" into "ab", not "a
    // b".
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Marks that slug_from_name passes over: once "é" is decomposed into "e" and U+0301, just the "e"
// remains and no dash is added.
bool is_combining_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::u32string_view trim(std::u32string_view s) {
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

std::u32string_view trim_end(std::u32string_view s) {
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

template <std::size_t N>
const MultiMapping* find_multi(const MultiMapping (&table)[N], char32_t c) {
    // lower_bound gives the first entry not below `c`, which may belong to a later character,
    // hence the equality test.
    auto it = std::lower_bound(std::begin(table), std::end(table), c,
                               [](const MultiMapping& m, char32_t v) { return m.code < v; });
    return (it != std::end(table) && it->code == c) ? it : nullptr;
}

template <std::size_t N>
void map_case(std::u32string& out, char32_t c, const MultiMapping (&table)[N], bool upper) {
    // The table goes first, since utf8proc's own mapping gives back a single character and could
    // not express one that expands.
    if (const MultiMapping* m = find_multi(table, c)) {
        for (char32_t t : m->to)
            if (t != 0) out.push_back(t);
        return;
    }
    auto cp = static_cast<utf8proc_int32_t>(c);
    out.push_back(static_cast<char32_t>(upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp)));
}

std::u32string lower_full(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    // Each character is mapped by itself; its neighbours have no influence on the result.
    for (char32_t c : text) map_case(out, c, kLowerMulti, false);
    return out;
}

// Tells whether a name can serve as an id unchanged. "_" passes here but not in the slow path of
// slug_from_name, and the first character must be a letter or digit, so "-cat" is not fast.
bool is_fast_id(std::string_view t) {
    if (t.empty() || t.size() > 64) return false;
    auto first = static_cast<unsigned char>(t[0]);
    if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9'))) return false;
    return std::all_of(t.begin(), t.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    });
}

// Device names on Windows. The comparison is with lower case alone, which holds for the ids built
// here.
bool is_reserved_name(std::string_view id) {
    if (id == "con" || id == "prn" || id == "aux" || id == "nul") return true;
    if (id.size() == 4 && (id.starts_with("com") || id.starts_with("lpt")) && id[3] >= '0' && id[3] <= '9')
        return true;
    return false;
}

std::string trim_dashes(std::string s) {
    std::size_t b = s.find_first_not_of('-');
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of('-');
    // For "-a-b-", b is 1 and e is 3, so three characters, "a-b", are kept.
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string_view trim_white(std::string_view text) {
    // Work on the UTF-8 bytes directly: find the first and last non-space
    // code point boundaries.
    std::size_t pos = 0, start = text.size();
    std::size_t end = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = next_code(text, pos);
        if (!is_white_space(c)) {
            // start == text.size() means that nothing was found yet; a real start is always
            // smaller. For " hi " start becomes 1 and end finishes at 3, just past the "i".
            if (start == text.size()) start = at;
            end = pos;
        }
    }
    if (start == text.size()) return text.substr(0, 0);
    return text.substr(start, end - start);
}

// Scans from the front, because code points are decoded forwards; `end` remembers where the last
// one that is not a space stopped. Text of spaces alone leaves it at 0.
std::string_view trim_white_end(std::string_view text) {
    std::size_t pos = 0, end = 0;
    while (pos < text.size()) {
        char32_t c = next_code(text, pos);
        if (!is_white_space(c)) end = pos;
    }
    return text.substr(0, end);
}

std::string clean_text(std::string_view text, std::size_t limit) {
    std::u32string kept;
    kept.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = next_code(text, pos);
        if (!is_dropped(c)) kept.push_back(c);
    }
    // Trimming comes before the cut so that leading spaces do not use up the limit, and again
    // after it because the cut can expose a space: with limit 4, "abc def" becomes "abc " and then
    // "abc".
    std::u32string_view v = trim(kept);
    if (v.size() > limit) v = v.substr(0, limit);
    return encode(trim_end(v));
}

std::string utf8_lossy(std::string_view text) { return encode(decode(text)); }

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                  static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
        if (n <= 0) return false;
        pos += static_cast<std::size_t>(n);
    }
    return true;
}

std::string to_lower_full(std::string_view text) { return encode(lower_full(decode(text))); }

std::string upper_first_full(std::string_view text) {
    if (text.empty()) return {};
    std::size_t pos = 0;
    char32_t first = next_code(text, pos);
    std::u32string up;
    map_case(up, first, kUpperMulti, true);
    // `pos` now stands after the first character, so the remaining bytes are copied as they are,
    // even invalid ones.
    return encode(up) + std::string(text.substr(pos));
}

std::string sha256_hex(std::string_view bytes) {
    static std::once_flag once;
    std::call_once(once, [] { if (sodium_init() < 0) { /* hashing works without the init */ } });
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(sizeof digest * 2);
    for (unsigned char b : digest) {
        // High half first: byte 0xAF gives "a" and then "f".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Keeps a name that is already a valid id and otherwise builds one. "Crème Brûlée!" loses its
// accents, gets a dash for the space, and loses the dash that "!" left at the end: "creme-brulee".
std::string slug_from_name(std::string_view name) {
    std::string_view t = trim_white(name);
    std::string id;
    if (is_fast_id(t)) {
        id = std::string(t);
    } else {
        // Compatibility decomposition, then full lower-casing, then keep
        // ASCII letters and digits with one "-" for every run of anything else.
        std::string decomposed(t);
        utf8proc_uint8_t* mapped = nullptr;
        auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(decomposed.data()),
                              static_cast<utf8proc_ssize_t>(decomposed.size()), &mapped,
                              static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_STABLE));
        if (n >= 0 && mapped) decomposed.assign(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n));
        // utf8proc_map allocates the result with malloc, so the caller frees it; freeing null is
        // harmless.
        std::free(mapped);
        // Invalid UTF-8 makes utf8proc_map fail; the lenient decoder below
        // then turns each bad byte into U+FFFD (a separator).
        std::u32string lowered = lower_full(decode(decomposed));
        bool separated = false;
        for (char32_t c : lowered) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                id.push_back(static_cast<char>(c));
                separated = false;
            } else if (c >= 'A' && c <= 'Z') {
                // Full lower-casing never leaves ASCII capitals; kept for safety.
                id.push_back(static_cast<char>(c - 'A' + 'a'));
                separated = false;
            } else if (is_combining_mark(c)) {
                // Leaves `separated` as it is, so a mark neither ends a run of separators nor
                // starts one.
                continue;
            } else if (!id.empty() && !separated) {
                // The condition above keeps a dash from coming first and joins a run into one: "a
                // & b" gives "a-b".
                id.push_back('-');
                separated = true;
            }
        }
        id = trim_dashes(std::move(id));
        // Ids are pure ASCII here, so cutting by bytes cannot split a character. The cut may end
        // on a dash, which the next step removes.
        if (id.size() > 64) id.resize(64);
        while (!id.empty() && id.back() == '-') id.pop_back();
        // Reached when no ASCII letter or digit was found, as with a name of Chinese characters.
        // Hashing the trimmed name gives the same name the same id each time.
        if (id.empty()) id = "pet-" + sha256_hex(t).substr(0, 8);
    }
    // Stands after both branches so that a fast id such as "con" is caught too and becomes
    // "con-pet".
    if (is_reserved_name(id)) id += "-pet";
    return id;
}

base::Result<std::string> read_regular_prefix(const std::filesystem::path& path, std::size_t max_bytes,
                                              std::string_view not_regular) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return base::unexpected(io_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept before close, which may change errno.
        int e = errno;
        ::close(fd);
        return base::unexpected(io_error(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::fail(std::string(not_regular));
    }
    std::string out;
    // Size the buffer by the file, never beyond the cap; a file that grows
    // while it is read is still cut at the cap.
    std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // The extra byte lets the read that reports the end happen without growing the buffer: a
    // 10000-byte file under a larger cap gets 10001 bytes. The floor of 4096 serves files that
    // report size 0.
    out.resize(std::min(max_bytes, std::max<std::size_t>(expected + 1, 4096)));
    std::size_t got = 0;
    while (got < max_bytes) {
        // Doubles up to the cap. There is always room to gain, since got is below max_bytes here.
        if (got == out.size()) out.resize(std::min(max_bytes, out.size() * 2));
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return base::unexpected(io_error(e));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the unused tail of the buffer.
    out.resize(got);
    return out;
}

base::Result<std::string> read_file_limited(const std::filesystem::path& path, std::size_t limit) {
    // Asking for one byte more than allowed tells a file of exactly `limit` bytes from a longer
    // one: with limit 10, an 11-byte file yields 11 bytes and is refused.
    std::string bytes = TRY(read_regular_prefix(path, limit + 1, path.string() + " is not a regular file"));
    if (bytes.size() > limit) return base::fail(path.string() + " is too large");
    return bytes;
}

}  // namespace library

/*
 * Parses absolute addresses into a Url and writes them back in one normalised form, so that equal
 * addresses compare equal as text. parse_url cleans the input, reads the scheme, cuts off the
 * fragment and then the query, and splits what is left into credentials, host, port and path.
 * parse_host sends the host to the IPv6, IPv4 or domain code, and the domain code uses
 * punycode_encode for labels outside ASCII. Parts are percent-encoded as they are stored, so href
 * and pathname only join them. The order of the cuts matters, since each step relies on the
 * earlier delimiters being gone.
 */
#include "net/url.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/url.h"
#include "base/utf8.h"

namespace net {
namespace {

// Schemes in this table also take a backslash as a slash, need a host (except file), and have
// their default port left out.
struct SpecialScheme {
    std::string_view name;
    int default_port;  // -1: none
};

constexpr std::array<SpecialScheme, 6> kSpecial{{
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
}};

// The pointer leads into the static table, so it stays valid; null means the scheme is not
// special. The comparison is exact, so the scheme must be in lower case already.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& s : kSpecial)
        if (s.name == scheme) return &s;
    return nullptr;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Percent-encode sets, from the smallest up.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Tells whether a byte must be escaped. Control bytes and everything from 0x7F up are escaped in
// every set. '%' is in none of them, so an escape already in the input, such as "%20", is not
// encoded twice. Fragment and Query overlap without nesting: only the first has the backquote,
// only the second '#'.
bool in_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control: return false;
        case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path: return in_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // The unsigned value keeps the shift below in range: byte 0xC3 gives index 12 and then 3,
        // written "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

std::string encoded(std::string_view text, EncodeSet set) {
    std::string out;
    append_encoded(out, text, set);
    return out;
}

// --- IPv4 -------------------------------------------------------------------

// One part of an IPv4 address: decimal, octal with a leading 0, or hex with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    // Only a bare "0x" gets here empty, and it counts as zero. A lone "0" is too short for either
    // prefix and is read as decimal.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int d = base::hex_digit_value(c);
        // The radix check refuses digits too large for the prefix: "010" is 8, but "08" is no
        // number.
        if (d < 0 || d >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // large enough to fail, small enough not to wrap
    }
    return value;
}

// Decides whether a host is to be read as IPv4, by its last part alone, ignoring one trailing dot.
// An all-digit part counts even if it is bad octal, so "a.09" goes to parse_ipv4 and is refused
// there instead of passing as a domain.
bool ends_in_number(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    }
    // The loop adds a part even for an empty host, so back() is valid.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

// Accepts one to four parts, the last one filling all the bytes that remain, and returns the usual
// dotted form. "192.168.257" has 257 for the last two bytes, which gives 192.168.1.1.
base::Result<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return base::fail("an IPv4 address has more than four parts");
    std::vector<std::uint64_t> numbers;
    for (std::string_view p : parts) {
        auto n = ipv4_number(p);
        if (!n) return base::fail("an IPv4 address has a part that is not a number");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return base::fail("an IPv4 address part is above 255");
    // The last part may fill 5 minus the count bytes: with four parts the limit is 256, with three
    // 65536, with one 2^32. The 64-bit type is needed for that last case.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return base::fail("an IPv4 address is out of range");
    std::uint64_t address = numbers.back();
    // Part 0 goes to bits 24 and up, part 1 to 16 and up; the range checks above keep the parts
    // from overlapping.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

// --- IPv6 -------------------------------------------------------------------

base::Result<std::string> parse_ipv6(std::string_view in) {
    // Reads the text between the brackets into eight 16-bit pieces. They start at zero, so the gap
    // a "::" stands for needs no filling.
    std::array<std::uint16_t, 8> pieces{};
    int piece = 0;
    // The index of the first piece after "::", or -1 while none was seen.
    int compress = -1;
    std::size_t i = 0;
    auto fail = [] { return base::fail("the IPv6 address is malformed"); };
    if (i < in.size() && in[i] == ':') {
        if (i + 1 >= in.size() || in[i + 1] != ':') return fail();
        i += 2;
        // The gap itself takes up one piece, so "::" stands for at least one zero piece.
        compress = ++piece;
    }
    while (i < in.size()) {
        if (piece == 8) return fail();
        if (in[i] == ':') {
            // A colon at the start of a piece is the second of a "::", since the piece before took
            // the first; a second "::" would make the gap's length ambiguous.
            if (compress != -1) return fail();
            ++i;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        int length = 0;
        // Stops after four digits, so a fifth is left over and fails the check for a colon below.
        while (length < 4 && i < in.size() && base::hex_digit_value(in[i]) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(base::hex_digit_value(in[i]));
            ++i;
            ++length;
        }
        if (i < in.size() && in[i] == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0) return fail();
            // The digits were read as hex; going back lets the loop below read them again as
            // decimal.
            i -= static_cast<std::size_t>(length);
            // The four bytes fill two pieces, so at most six may come before them.
            if (piece > 6) return fail();
            int seen = 0;
            while (i < in.size()) {
                int v4 = -1;
                if (seen > 0) {
                    if (in[i] == '.' && seen < 4) ++i;
                    else return fail();
                }
                if (i >= in.size() || !is_digit(in[i])) return fail();
                while (i < in.size() && is_digit(in[i])) {
                    int n = in[i] - '0';
                    if (v4 == -1) v4 = n;
                    else if (v4 == 0) return fail();
                    else v4 = v4 * 10 + n;
                    if (v4 > 255) return fail();
                    ++i;
                }
                pieces[static_cast<std::size_t>(piece)] =
                    static_cast<std::uint16_t>(pieces[static_cast<std::size_t>(piece)] * 0x100 + v4);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return fail();
            break;
        }
        if (i < in.size() && in[i] == ':') {
            ++i;
            // A single colon at the very end has no piece after it.
            if (i >= in.size()) return fail();
        } else if (i < in.size()) {
            return fail();
        }
        pieces[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        // Moves the pieces read after the "::" to the end, last one first. For "::1", compress is
        // 1 and piece is 2, so one swap exchanges pieces 1 and 7 and leaves the 1 in the last
        // place.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(pieces[static_cast<std::size_t>(piece)], pieces[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail();
    }
    // The first longest run of two or more zero pieces is written "::".
    int best = -1, best_len = 1;
    for (int s = 0; s < 8;) {
        if (pieces[static_cast<std::size_t>(s)] != 0) { ++s; continue; }
        int e = s;
        while (e < 8 && pieces[static_cast<std::size_t>(e)] == 0) ++e;
        // Starting from a length of 1 rules out single zeros, and the strict comparison keeps the
        // first of two equal runs.
        if (e - s > best_len) { best = s; best_len = e - s; }
        s = e;
    }
    std::string out = "[";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int p = 0; p < 8; ++p) {
        if (p == best) {
            // The piece before has already written its colon, so one more completes the "::"; at
            // the very start there is none yet.
            out += p == 0 ? "::" : ":";
            p += best_len - 1;
            continue;
        }
        std::uint16_t v = pieces[static_cast<std::size_t>(p)];
        std::string hex;
        // Runs at least once, so zero is written "0", and stops at the top digit, so there are no
        // leading zeros.
        do { hex.insert(hex.begin(), kHex[v & 15]); v = static_cast<std::uint16_t>(v >> 4); } while (v);
        out += hex;
        if (p != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- domains ------------------------------------------------------------------

bool forbidden_host_char(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default: return false;
    }
}

// Domains are decoded before this check, so a '%' left here is a literal one and is refused; other
// hosts keep their escapes and may hold it.
bool forbidden_domain_char(unsigned char c) { return forbidden_host_char(c) || c <= 0x1F || c == '%' || c == 0x7F; }

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    const std::string valid = base::utf8_lossy(text);
    std::size_t i = 0;
    while (i < valid.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(valid.data() + i),
                                  static_cast<utf8proc_ssize_t>(valid.size() - i), &cp);
        // Steps one byte on when nothing could be decoded, so the loop always advances.
        if (n <= 0) { cp = 0xFFFD; n = 1; }
        out += static_cast<char32_t>(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) base::append_utf8(out, c);
    return out;
}

// Domain to ASCII: lower-case (with compatibility mapping for non-ASCII
// text), then each label holding non-ASCII characters in its "xn--" form.
base::Result<std::string> domain_to_ascii(std::string_view domain) {
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string mapped;
    if (ascii) {
        for (char c : domain) mapped += lower(c);
    } else {
        std::string valid = base::utf8_lossy(domain);
        utf8proc_uint8_t* folded = utf8proc_NFKC_Casefold(reinterpret_cast<const utf8proc_uint8_t*>(valid.c_str()));
        if (!folded) return base::fail("the host name can't be read");
        mapped = reinterpret_cast<const char*>(folded);
        // utf8proc returns memory from malloc, which the caller must release with free.
        std::free(folded);
    }
    std::u32string text = decode_utf8(mapped);
    // East Asian full stops separate labels too, so they must become '.' before the split.
    for (char32_t& c : text)
        if (c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61') c = U'.';
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // The pass at i == text.size() closes the last label, which has no dot after it.
        if (i != text.size() && text[i] != U'.') continue;
        std::u32string_view label(text.data() + start, i - start);
        if (std::any_of(label.begin(), label.end(), [](char32_t c) { return c >= 0x80; })) {
            auto puny = punycode_encode(label);
            if (!puny) return base::fail("the host name can't be encoded");
            // "bücher" becomes "xn--bcher-kva"; a label already in ASCII is copied as it is.
            out += "xn--" + *puny;
        } else {
            out += encode_utf8(label);
        }
        if (i != text.size()) out += '.';
        start = i + 1;
    }
    if (out.empty()) return base::fail("the host is empty");
    // Checked on the finished text, so a character that was escaped in the address is caught as
    // well: "a%2Fb" arrives here as "a/b" and fails.
    for (char c : out)
        if (forbidden_domain_char(static_cast<unsigned char>(c))) return base::fail("the host holds a character no host may hold");
    return out;
}

base::Result<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return base::fail("the IPv6 address has no closing bracket");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        for (char c : input)
            if (forbidden_host_char(static_cast<unsigned char>(c))) return base::fail("the host holds a character no host may hold");
        return encoded(input, EncodeSet::C0Control);
    }
    std::string ascii = TRY(domain_to_ascii(base::percent_decode(input)));
    if (ends_in_number(ascii)) return parse_ipv4(ascii);
    return ascii;
}

// --- paths --------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// A dot may also be written "%2e" in either case, so four spellings of ".." must be recognised, or
// an escaped one would stay in the path.
bool is_double_dot(std::string_view s) {
    if (s.size() == 2) return s == "..";
    std::string l;
    for (char c : s) l += lower(c);
    return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Splits the text at slashes and resolves dot segments while appending to url.path, so "/a/b/../c"
// leaves "a" and "c".
void parse_path(Url& url, std::string_view text) {
    const bool special = url.special();
    std::vector<std::string_view> raw;
    std::size_t start = 0;
    // A path that starts with a slash has the empty text before it; skip it.
    if (!text.empty() && (text[0] == '/' || (special && text[0] == '\\'))) start = 1;
    for (std::size_t i = start; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || (special && text[i] == '\\')) {
            raw.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const bool last = k + 1 == raw.size();
        if (is_double_dot(raw[k])) {
            // At the root there is nothing to remove, so ".." can't climb above it.
            if (!url.path.empty()) url.path.pop_back();
            // A final dot segment leaves an empty one behind, which keeps the closing slash:
            // "/a/b/.." becomes "/a/".
            if (last) url.path.emplace_back();
        } else if (is_single_dot(raw[k])) {
            if (last) url.path.emplace_back();
        } else {
            url.path.push_back(encoded(raw[k], EncodeSet::Path));
        }
    }
}

}  // namespace

bool Url::special() const { return find_special(scheme) != nullptr; }

std::string Url::pathname() const {
    // An opaque path is held as a single element and is written without a leading slash.
    if (opaque_path) return path.empty() ? std::string() : path.front();
    std::string out;
    for (const std::string& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::origin() const {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // An empty password drops its colon: "user:@h" is written "user@h".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
        // Without a host, a path of "" and "x" would be written "//x" and read back with x as the
        // host. The "/." in front prevents that and disappears again as a dot segment when parsed.
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

base::Result<Url> parse_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go, and so do tabs and
    // newlines anywhere.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string text;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    // rest and the views cut from it point into text, which must not change from here on; the Url
    // gets its own copies.
    std::string_view rest = text;

    Url url;
    // Relative addresses end here: there is no base to resolve them against.
    if (rest.empty() || !is_alpha(rest[0])) return base::fail("the address has no scheme");
    std::size_t colon = 0;
    while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' ||
                                   rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon >= rest.size() || rest[colon] != ':') return base::fail("the address has no scheme");
    // Lowered before the table lookup, which compares exactly.
    for (char c : rest.substr(0, colon)) url.scheme += lower(c);
    rest.remove_prefix(colon + 1);
    const SpecialScheme* special = find_special(url.scheme);

    // The fragment and the query come off the end first.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        // The fragment goes first because a '?' after the '#' belongs to it: "a:/b#c?d" has no
        // query.
        url.fragment = encoded(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    auto take_query = [&] {
        if (auto q = rest.find('?'); q != std::string_view::npos) {
            url.query = encoded(rest.substr(q + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
            rest = rest.substr(0, q);
        }
    };

    // Captures `special`, so a backslash separates only in special schemes and is an ordinary
    // character elsewhere.
    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool has_authority = false;
    if (special && url.scheme != "file") {
        while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
        has_authority = true;
    } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        has_authority = true;
    } else if (!special && (rest.empty() || rest.front() != '/')) {
        // "mailto:someone": an opaque path.
        take_query();
        url.opaque_path = true;
        url.path.push_back(encoded(rest, EncodeSet::C0Control));
        return url;
    }
    take_query();

    if (has_authority) {
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // The last '@' divides: in "a@b@h" the host is h and the user name "a@b", stored as
        // "a%40b".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto c = userinfo.find(':');
            // Without a colon, c is npos and substr takes the whole text as the user name. Later
            // colons belong to the password, where they are escaped.
            url.username = encoded(userinfo.substr(0, c), EncodeSet::Userinfo);
            if (c != std::string_view::npos) url.password = encoded(userinfo.substr(c + 1), EncodeSet::Userinfo);
            if (authority.empty()) return base::fail("the address has credentials but no host");
        }
        // The port follows the last colon outside brackets.
        std::string_view host_text = authority;
        // Unset means no colon was there; set but empty, as in "h:", is accepted as no port.
        std::optional<std::string_view> port_text;
        bool in_brackets = false;
        for (std::size_t i = 0; i < authority.size(); ++i) {
            if (authority[i] == '[') in_brackets = true;
            else if (authority[i] == ']') in_brackets = false;
            else if (authority[i] == ':' && !in_brackets) {
                host_text = authority.substr(0, i);
                port_text = authority.substr(i + 1);
                // For "h:1:2" this leaves "1:2" as the port text, which the digit check below
                // refuses.
                break;
            }
        }
        if (host_text.empty()) {
            if (special && url.scheme != "file") return base::fail("the address has no host");
            if (port_text || !url.username.empty() || !url.password.empty())
                return base::fail("the address has no host");
            // An empty host is not the same as an unset one: href writes the "//" only when a host
            // is set.
            url.host = "";
        } else {
            url.host = TRY(parse_host(host_text, special != nullptr));
            if (url.scheme == "file" && *url.host == "localhost") url.host = "";
        }
        if (port_text && !port_text->empty()) {
            if (url.scheme == "file") return base::fail("a file address has no port");
            std::uint32_t port = 0;
            for (char c : *port_text) {
                if (!is_digit(c)) return base::fail("the port is not a number");
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                // Checked after each digit, so the value never passes 655359 and can't overflow,
                // however many digits follow.
                if (port > 65535) return base::fail("the port is above 65535");
            }
            if (!special || special->default_port != static_cast<int>(port)) url.port = static_cast<std::uint16_t>(port);
        }
    }

    parse_path(url, rest);
    if (special && url.path.empty()) url.path.emplace_back();
    return url;
}

// Writes the ASCII characters first, then a '-' if there were any, then for each other character a
// number that tells both its value and its position. The characters are taken in rising order of
// value. Returns nullopt if the running count would overflow 32 bits.
std::optional<std::string> punycode_encode(std::u32string_view input) {
    constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
    auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    // Picks the bias for the next number from the size of this one, so that numbers of similar
    // size take few digits. The first delta is usually far larger than the later ones and is
    // therefore scaled down much more.
    auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / damp : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        while (delta > ((base - tmin) * tmax) / 2) {
            delta /= base - tmin;
            k += base;
        }
        return k + (base - tmin + 1) * delta / (delta + skew);
    };
    std::string out;
    for (char32_t c : input)
        if (c < 0x80) out += static_cast<char>(c);
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) out += '-';
    std::uint32_t n = 0x80, delta = 0, bias = 72;
    while (handled < input.size()) {
        // One above the largest code point. An unhandled character of at least n remains while the
        // loop runs, so m always ends up on a real one.
        std::uint32_t m = 0x10FFFF + 1;
        for (char32_t c : input)
            if (c >= n && c < m) m = c;
        // Tested by division before the multiplication below, which could otherwise wrap
        // unnoticed.
        if ((m - n) > (0xFFFFFFFFu - delta) / (handled + 1)) return std::nullopt;
        // Each skipped code value counts once for each of the handled + 1 places a character could
        // go. For "bücher", n goes from 128 to 252 with five characters handled, so delta grows by
        // 124 * 6 = 744.
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : input) {
            // Each smaller character ahead of the insertion point moves it one place on: the "b"
            // in "bücher" makes delta 745.
            if (c < n && ++delta == 0) return std::nullopt;
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = base;; k += base) {
                    // The threshold stays between 1 and 26; a digit below it ends the number, so
                    // no separator is needed. With a bias of 72, 745 gives the digits 10, 21 and
                    // 0, written "kva".
                    std::uint32_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
                    if (q < t) break;
                    out += digit(t + (q - t) % (base - t));
                    q = (q - t) / (base - t);
                }
                out += digit(q);
                // Must use the delta just written and the count including this character, before
                // both change below.
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        // Every place for the value n has been passed, so the count moves on to the first place of
        // the next value.
        ++delta;
        ++n;
    }
    return out;
}

}  // namespace net

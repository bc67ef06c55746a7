/*
 * Turns JSON value trees into text and strict JSON text into value trees. Both writers, compact
 * and pretty, run the same recursive append_value with a different indent, and it hands
 * floating-point numbers and strings to append_number and append_string. Reading is a recursive
 * descent over one string view: a Reader moves a single position forward, and its parse methods
 * return a bool while the fault goes into a shared error record. The first false travels straight
 * up to run(), which turns it into the result, so a Reader serves one text and one run.
 */
#include "json/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "base/utf8.h"

namespace json {

// --- writing --------------------------------------------------------------

void append_number(std::string& out, double d) {
    // JSON has no spelling for infinity or NaN, and the digit handling below expects a mantissa
    // and an exponent.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // Shortest round-trip digits in scientific form: "-d.ddde+XX".
    std::array<char, 64> buf{};
    // The shortest scientific form of a double needs at most 24 characters, so the buffer cannot
    // run out and the error code is not checked.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));

    // The sign is set aside so that only digits reach the layout code. Negative zero keeps its
    // sign and comes out as -0.0.
    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    auto e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    int exponent = 0;
    {
        std::string_view ex = sci.substr(e_pos + 1);
        // from_chars accepts a leading minus but no plus, so "+03" has to lose its sign or the
        // exponent would stay 0.
        if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
        std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
    }
    // The digits without their point, to be placed again by the exponent: 1234.5 arrives as
    // "1.2345e+03" and gives "12345" with exponent 3.
    std::string digits;
    digits.reserve(mantissa.size());
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    // Zero has exponent 0 already; strip trailing zeros of the digits (to_chars
    // gives none, but be safe).
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (negative) out.push_back('-');
    const int n = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            // All digits lie before the point. 1500 has digits "15" and exponent 3, so 3 + 1 - 2 =
            // 2 zeros follow, then ".0", which makes it read back as a double and not as an
            // integer.
            if (n <= exponent + 1) {
                out += digits;
                out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
                out += ".0";
            } else {
                // The point falls inside the digits: "12345" with exponent 3 splits after four
                // digits into 1234.5.
                out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
                out.push_back('.');
                out.append(digits, static_cast<std::size_t>(exponent + 1));
            }
        } else {
            // Exponent -4 with digits "12" puts 4 - 1 = 3 zeros after the point: 0.00012.
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return;
    }
    // Outside the plain range one digit stands before the point, and the exponent has a sign but
    // no padding: digits "25" with exponent -7 give 2.5e-7.
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(exponent < 0 ? -exponent : exponent);
}

namespace {


void append_value(std::string& out, const Value& v, int indent, int level);

void newline(std::string& out, int indent, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * level), ' ');
}

// Recurses through the tree, appending to one shared string. An indent of 0 means compact output;
// level is the number of containers around v and sets the depth of the lines that newline starts.
void append_value(std::string& out, const Value& v, int indent, int level) {
    using T = Value::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded:
        case T::binary:
            // Binary and discarded values have no JSON text, so they share the form of null.
            out += "null";
            return;
        case T::boolean:
            out += v.get<bool>() ? "true" : "false";
            return;
        // Signed and unsigned integers are printed from their own types: going through double
        // would lose digits above 2^53, and the largest unsigned values do not fit std::int64_t.
        case T::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            return;
        case T::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            return;
        case T::number_float:
            append_number(out, v.get<double>());
            return;
        case T::string:
            append_string(out, v.get_ref<const std::string&>());
            return;
        case T::array: {
            // An empty container stays on one line in the pretty form too; the code below would
            // put its closing bracket on a new line.
            if (v.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                if (indent) newline(out, indent, level + 1);
                append_value(out, e, indent, level + 1);
            }
            // The closing bracket goes back to the container's own level, one step left of its
            // elements.
            if (indent) newline(out, indent, level);
            out.push_back(']');
            return;
        }
        case T::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            // Explicit iterators give access to the key beside the value. The order is that of
            // insertion, so a tree that was read in is written with its keys in the same order.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                if (indent) newline(out, indent, level + 1);
                append_string(out, it.key());
                out.push_back(':');
                if (indent) out.push_back(' ');
                append_value(out, it.value(), indent, level + 1);
            }
            if (indent) newline(out, indent, level);
            out.push_back('}');
            return;
        }
    }
    // Each known type has returned by now; this keeps the output valid JSON should the type hold
    // some other value.
    out += "null";
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison
        // below; they would also make bad indexes into hex.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Text that is not valid UTF-8 would make the output unreadable:
            // such bytes go out as U+FFFD.
            std::size_t len = base::utf8_sequence_length(s, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                // Only one byte is skipped, so a valid character right after a broken one is still
                // found and kept.
                ++i;
            } else {
                out.append(s, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

std::string write_compact(const Value& v) {
    std::string out;
    append_value(out, v, 0, 0);
    return out;
}

std::string write_pretty(const Value& v) {
    std::string out;
    append_value(out, v, 2, 0);
    return out;
}

// --- reading --------------------------------------------------------------

namespace {

class Reader {
public:
    // Paths are recorded only if a callback will ask for them; otherwise each member would cost a
    // copy of its key for nothing.
    Reader(std::string_view text, const ReadOptions& options)
        : s_(text), opt_(options), track_path_(options.duplicates == DuplicateKeys::Reject && options.allow_duplicate) {}

    base::Result<Value, ParseError> run() {
        // Tested before any parsing, so that the message names the mark instead of complaining
        // about its first byte.
        if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") return fail_at(0, "unexpected byte-order mark");
        skip_ws();
        Value v;
        if (!parse_value(v, 0)) return base::unexpected(std::move(err_));
        skip_ws();
        // parse_value stops right behind the value, so a second value or stray text, as in "1 2",
        // is noticed only here.
        if (pos_ != s_.size()) return fail_at(pos_, "unexpected content after the value");
        return v;
    }

private:
    base::Result<Value, ParseError> fail_at(std::size_t at, std::string what) {
        set_error(at, std::move(what));
        return base::unexpected(std::move(err_));
    }

    bool set_error(std::size_t at, std::string what) {
        ParseError e;
        e.offset = at;
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
            if (s_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        e.line = line;
        e.column = col;
        e.message = what + " at line " + std::to_string(line) + " column " + std::to_string(col);
        err_ = std::move(e);
        return false;
    }

    bool at_end() const { return pos_ >= s_.size(); }
    // Gives NUL at the end, which matches no character the callers test for. A NUL byte in the
    // text looks the same, so callers ask at_end() to choose the right message.
    char peek() const { return at_end() ? '\0' : s_[pos_]; }

    void skip_ws() {
        while (!at_end()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++pos_;
            else
                break;
        }
    }

    // substr shortens at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the literal is left to the caller: "truex" fails there on the x.
    bool expect_literal(std::string_view lit) {
        if (s_.substr(pos_, lit.size()) != lit) return set_error(pos_, "invalid literal");
        pos_ += lit.size();
        return true;
    }

    // Expects leading whitespace to be skipped already. On success pos_ is just behind the value;
    // on failure err_ is filled and out must not be used. depth counts the containers around this
    // value, hence the + 1 for a container that opens here.
    bool parse_value(Value& out, std::size_t depth) {
        if (at_end()) return set_error(pos_, "unexpected end of input");
        char c = s_[pos_];
        switch (c) {
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"': {
                std::string str;
                if (!parse_string(str)) return false;
                out = std::move(str);
                return true;
            }
            case 't':
                if (!expect_literal("true")) return false;
                out = true;
                return true;
            case 'f':
                if (!expect_literal("false")) return false;
                out = false;
                return true;
            case 'n':
                if (!expect_literal("null")) return false;
                out = nullptr;
                return true;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
                if (c == '/') return set_error(pos_, "comments are not allowed");
                return set_error(pos_, std::string("unexpected character '") + printable(c) + "'");
        }
    }

    // Shows bytes outside printable ASCII as hex, such as \xc3, because a single byte of a longer
    // UTF-8 sequence would make the message itself invalid text.
    static std::string printable(char c) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) return std::string(1, c);
        static constexpr char hex[] = "0123456789abcdef";
        return std::string("\\x") + hex[u >> 4] + hex[u & 0xF];
    }

    // Bounds the recursion between parse_value and the two container methods. With a limit of 128,
    // the 128th nested container passes and the 129th is refused at its opening bracket.
    bool check_depth(std::size_t depth) {
        if (depth > opt_.max_depth) return set_error(pos_, "nesting too deep");
        return true;
    }

    bool parse_object(Value& out, std::size_t depth) {
        if (!check_depth(depth)) return false;
        ++pos_;  // '{'
        out = Value::object();
        skip_ws();
        // The empty object is settled before the loop. Inside it a key is required after each
        // comma, so {"a":1,} is refused.
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        // Filled only under Reject. The tree cannot stand in for it without a lookup, since
        // assigning to an existing key replaces the value silently.
        std::unordered_set<std::string> seen;
        while (true) {
            skip_ws();
            if (peek() != '"') {
                if (at_end()) return set_error(pos_, "unexpected end of input");
                return set_error(pos_, "expected a string key");
            }
            // Kept so that a duplicate is reported at its key and not behind its value.
            const std::size_t key_at = pos_;
            std::string key;
            if (!parse_string(key)) return false;
            skip_ws();
            if (peek() != ':') return set_error(pos_, "expected ':'");
            ++pos_;
            skip_ws();
            Value member;
            // The step is in place while the value is parsed, so objects inside it see their full
            // path. It is removed before the check below, because the callback wants the path of
            // the object that holds the key, not of the member. A failed parse leaves the step
            // behind, which does no harm as the run ends there.
            if (track_path_) path_.push_back(PathStep{key, std::nullopt});
            if (!parse_value(member, depth)) return false;
            if (track_path_) path_.pop_back();
            // This comes after the value has been parsed, so a syntax fault inside a repeated
            // member is reported ahead of the repetition.
            if (opt_.duplicates == DuplicateKeys::Reject && !seen.insert(key).second) {
                if (!opt_.allow_duplicate || !opt_.allow_duplicate(path_, key))
                    return set_error(key_at, "duplicate key \"" + key + "\"");
            }
            // operator[] keeps the first position and replaces the value: the
            // last value of a repeated key counts.
            out[key] = std::move(member);
            skip_ws();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            if (at_end()) return set_error(pos_, "unexpected end of input");
            return set_error(pos_, "expected ',' or '}'");
        }
    }

    bool parse_array(Value& out, std::size_t depth) {
        if (!check_depth(depth)) return false;
        ++pos_;  // '['
        out = Value::array();
        skip_ws();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skip_ws();
            Value element;
            // The element is appended only after it has been parsed, so the current size is its
            // index.
            if (track_path_) path_.push_back(PathStep{{}, out.size()});
            if (!parse_value(element, depth)) return false;
            if (track_path_) path_.pop_back();
            // A comma must be followed by another element: in [1,] the next parse_value meets the
            // bracket and reports an unexpected character.
            out.push_back(std::move(element));
            skip_ws();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            if (at_end()) return set_error(pos_, "unexpected end of input");
            return set_error(pos_, "expected ',' or ']'");
        }
    }


    // Expects pos_ at the first digit and moves it only once all four are good. "00e9" builds up
    // as 0, 0, 14, then 14 * 16 + 9 = 233.
    bool read_hex4(std::uint32_t& cp) {
        if (pos_ + 4 > s_.size()) return set_error(pos_, "unexpected end of input");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            int h = base::hex_digit_value(s_[pos_ + static_cast<std::size_t>(k)]);
            if (h < 0) return set_error(pos_ + static_cast<std::size_t>(k), "invalid \\u escape");
            cp = cp * 16 + static_cast<std::uint32_t>(h);
        }
        pos_ += 4;
        return true;
    }


    // Reads keys and string values alike, starting at the opening quote and ending behind the
    // closing one. Decoded text is appended to out, which callers pass in empty.
    bool parse_string(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            if (at_end()) return set_error(pos_, "unterminated string");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return set_error(pos_, "control character in string");
            if (c == '\\') {
                // Points at the backslash, so errors about an escape show its start even after its
                // digits have been consumed.
                const std::size_t esc_at = pos_;
                ++pos_;
                if (at_end()) return set_error(pos_, "unterminated string");
                char e = s_[pos_++];
                switch (e) {
                    case '"': out.push_back('"'); break;
                    case '\\': out.push_back('\\'); break;
                    case '/': out.push_back('/'); break;
                    case 'b': out.push_back('\b'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'r': out.push_back('\r'); break;
                    case 't': out.push_back('\t'); break;
                    case 'u': {
                        std::uint32_t cp = 0;
                        if (!read_hex4(cp)) return false;
                        // A low half may only follow a high half, which is consumed together with
                        // it below; met here, it has no partner.
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return set_error(esc_at, "lone surrogate in \\u escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (s_.substr(pos_, 2) != "\\u") return set_error(esc_at, "lone surrogate in \\u escape");
                            pos_ += 2;
                            std::uint32_t lo = 0;
                            if (!read_hex4(lo)) return false;
                            if (lo < 0xDC00 || lo > 0xDFFF) return set_error(esc_at, "lone surrogate in \\u escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        }
                        base::append_utf8(out, cp);
                        break;
                    }
                    default:
                        return set_error(esc_at, "invalid escape");
                }
                continue;
            }
            if (c >= 0x80) {
                std::size_t len = base::utf8_sequence_length(s_, pos_);
                if (len == 0) return set_error(pos_, "invalid UTF-8 in string");
                out.append(s_, pos_, len);
                pos_ += len;
                continue;
            }
            out.push_back(static_cast<char>(c));
            ++pos_;
        }
    }

    // Walks the JSON number grammar by hand first, since from_chars alone would take forms such as
    // "01" or "1." that JSON forbids. The conversion then runs on exactly the text that was
    // walked.
    bool parse_number(Value& out) {
        const std::size_t start = pos_;
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        if (at_end() || !(peek() >= '0' && peek() <= '9')) return set_error(pos_, "invalid number");
        if (peek() == '0') {
            ++pos_;
            if (peek() >= '0' && peek() <= '9') return set_error(pos_, "leading zeros are not allowed");
        } else {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        // The spelling decides the type, not the value: 1.0 and 1e2 become doubles although they
        // are whole.
        bool is_float = false;
        if (peek() == '.') {
            is_float = true;
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return set_error(pos_, "invalid number");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            is_float = true;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return set_error(pos_, "invalid number");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        std::string_view text = s_.substr(start, pos_ - start);
        if (!is_float) {
            if (negative) {
                std::int64_t v = 0;
                auto r = std::from_chars(text.data(), text.data() + text.size(), v);
                if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                auto r = std::from_chars(text.data(), text.data() + text.size(), v);
                // 18446744073709551615 still fits; one more is out of range and falls through to
                // the conversion to double.
                if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
                    out = v;
                    return true;
                }
            }
            // Too large for 64 bits: read as a floating-point number.
        }
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        // from_chars leaves d unchanged in this case and gives one code for both directions, so
        // the exponent's sign tells them apart: 1e400 is an error, while -1e-400 becomes -0.0.
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow has no JSON value.
            std::string_view digits = text;
            auto e = digits.find_first_of("eE");
            bool tiny = e != std::string_view::npos && digits.find('-', e) != std::string_view::npos;
            if (!tiny) return set_error(start, "number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
            return set_error(start, "invalid number");
        }
        out = d;
        return true;
    }

    // Only a view: the caller's text has to stay alive until run() has returned.
    std::string_view s_;
    ReadOptions opt_;
    std::size_t pos_ = 0;
    ParseError err_;
    bool track_path_ = false;
    Path path_;
};

}  // namespace

base::Result<Value, ParseError> read(std::string_view text, ReadOptions options) {
    return Reader(text, options).run();
}

// Drops the separate offset, line and column, for callers that only pass the message on.
base::Result<Value> parse(std::string_view text, ReadOptions options) {
    auto r = read(text, options);
    if (!r.ok()) return base::fail(r.error().message);
    return std::move(r).value();
}

}  // namespace json

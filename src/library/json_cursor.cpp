/*
 * Walks JSON text one value at a time through a single byte position, without building a tree. A
 * caller peeks at the kind of the next value, reads it with the matching method, and enters
 * containers with a begin call followed by repeated next calls until these report the end. Between
 * two next calls the value in between has to be consumed, by a read or by skip_value, or the
 * following separator check fails. The position, the nesting depth and the first-item flag are
 * shared by the methods, and an error stops the walk where it stands. The free functions at the
 * end add type and range checks with uniform messages, and turn byte offsets into lines and
 * columns.
 */
#include "library/json_cursor.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"
#include "json/json.h"

namespace library::jsonc {
namespace {

// Exactly the four white-space bytes JSON allows; std::isspace would also accept form feed and
// vertical tab and depends on the locale.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void Cursor::skip_ws() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Decides from the first byte only and leaves the cursor on it, so `txyz` is reported as Bool here
// and fails later in read_bool. Callers also rely on offset() being the start of the value after
// this call.
R<Kind> Cursor::peek() {
    skip_ws();
    if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing a value"));
    switch (text_[pos_]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '[': return Kind::Array;
        case '{': return Kind::Object;
        case '-': return Kind::Number;
        default:
            if (text_[pos_] >= '0' && text_[pos_] <= '9') return Kind::Number;
            return base::unexpected(error("expected value"));
    }
}

RStatus Cursor::finish() {
    skip_ws();
    if (pos_ < text_.size()) return base::unexpected(error("trailing characters"));
    return {};
}

// Shared by objects and arrays. The depth is raised before the test, so with a limit of 127 the
// 127th nested container opens and the 128th fails. The matching decrement happens where next_key
// or next_element consumes the closing bracket.
RStatus Cursor::enter() {
    if (++depth_ > max_depth_) return base::unexpected(error("recursion limit exceeded"));
    first_ = true;
    return {};
}

// Expects the cursor on the opening quote, which both callers have checked, and returns the
// decoded text with the cursor just past the closing quote. Unescaped text is copied one whole
// UTF-8 sequence at a time.
R<std::string> Cursor::parse_string_body() {
    // At the opening quote.
    ++pos_;
    std::string out;
    while (true) {
        if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing a string"));
        char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return out;
        }
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return base::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        if (c == '\\') {
            // A backslash needs a following byte before that byte may be looked at; text ending in
            // a backslash is an unfinished string, not a bad escape.
            if (pos_ + 1 >= text_.size()) return base::unexpected(error("EOF while parsing a string"));
            char e = text_[pos_ + 1];
            pos_ += 2;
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
                    // Reads exactly four hex digits and advances only on success, so a failed
                    // escape is reported at its first digit. `0041` gives 4 * 16 + 1 = 65, the
                    // letter A.
                    auto read_hex = [&](std::uint32_t& v) -> bool {
                        if (pos_ + 4 > text_.size()) return false;
                        v = 0;
                        for (int k = 0; k < 4; ++k) {
                            int h = base::hex_digit_value(text_[pos_ + k]);
                            if (h < 0) return false;
                            v = v * 16 + static_cast<std::uint32_t>(h);
                        }
                        pos_ += 4;
                        return true;
                    };
                    std::uint32_t v = 0;
                    if (!read_hex(v)) return base::unexpected(error("invalid escape"));
                    // A low surrogate is valid only as the second half of a pair, which the branch
                    // below consumes itself, so meeting one first is an error.
                    if (v >= 0xDC00 && v <= 0xDFFF)
                        return base::unexpected(error("lone leading surrogate in hex escape"));
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        std::uint32_t lo = 0;
                        if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                            return base::unexpected(error("unexpected end of hex escape"));
                        pos_ += 2;
                        if (!read_hex(lo)) return base::unexpected(error("invalid escape"));
                        if (lo < 0xDC00 || lo > 0xDFFF)
                            return base::unexpected(error("lone leading surrogate in hex escape"));
                        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    base::append_utf8(out, v);
                    break;
                }
                default:
                    // Steps back from behind the escape to its letter, so that the error offset
                    // points at the offending byte.
                    pos_ -= 1;
                    return base::unexpected(error("invalid escape"));
            }
            continue;
        }
        // A length of 0 marks malformed UTF-8. Checking each sequence before the append keeps
        // invalid bytes out of the result.
        std::size_t n = base::utf8_sequence_length(text_, pos_);
        if (n == 0) return base::unexpected(error("invalid unicode code point"));
        out.append(text_.substr(pos_, n));
        pos_ += n;
    }
}

R<std::string> Cursor::read_string() {
    skip_ws();
    if (pos_ >= text_.size() || text_[pos_] != '"') return base::unexpected(error("expected string"));
    return parse_string_body();
}

// Scans by the JSON grammar first and converts afterwards, because the conversion functions accept
// forms JSON forbids, such as `1.` or `.5`. The returned text is a view into the source, so the
// source must outlive the Number.
R<Number> Cursor::read_number() {
    skip_ws();
    std::size_t start = pos_;
    Number n;
    if (pos_ < text_.size() && text_[pos_] == '-') {
        n.negative = true;
        ++pos_;
    }
    auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    if (!digit()) return base::unexpected(error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
    // A leading zero must stand alone before any fraction or exponent: `0` and `0.5` pass, `01`
    // fails.
    if (text_[pos_] == '0') {
        ++pos_;
        if (digit()) return base::unexpected(error("invalid number"));
    } else {
        while (digit()) ++pos_;
    }
    // Depends on spelling, not on value: `2.0` and `1e2` clear the flag again below although they
    // are whole numbers.
    n.integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        n.integer = false;
        ++pos_;
        if (!digit()) return base::unexpected(error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
        while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        n.integer = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit()) return base::unexpected(error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
        while (digit()) ++pos_;
    }
    n.text = text_.substr(start, pos_ - start);
    const char* first = n.text.data();
    const char* last = first + n.text.size();
    // An integer too large for its 64-bit type leaves the optional empty and is no error here.
    // 18446744073709551616, one past the u64 maximum, still has integer set and an approximate
    // double. `-0` fills signed_value with 0 and never unsigned_value.
    if (n.integer) {
        if (n.negative) {
            std::int64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last) n.signed_value = v;
        } else {
            std::uint64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec == std::errc() && r.ptr == last) n.unsigned_value = v;
        }
    }
    // strtod needs a terminating zero byte, which a view into the middle of the text does not
    // have, hence the copy.
    std::string copy(n.text);
    char* end = nullptr;
    n.value = std::strtod(copy.c_str(), &end);
    // `1e999` is well formed but becomes infinity. The cursor is already past the number by now,
    // so the error names its start explicitly.
    if (!std::isfinite(n.value)) return base::unexpected(error_at("number out of range", start));
    return n;
}

R<bool> Cursor::read_bool() {
    skip_ws();
    if (text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    // Tells text that was cut off from text that is wrong: `fal` at the very end is an early end,
    // reported at the end of the text, while `falx!` is an unexpected word at the cursor.
    if (pos_ + 5 > text_.size() && std::string_view("false").starts_with(text_.substr(pos_)))
        return base::unexpected(error_at("EOF while parsing a value", text_.size()));
    if (pos_ + 4 > text_.size() && std::string_view("true").starts_with(text_.substr(pos_)))
        return base::unexpected(error_at("EOF while parsing a value", text_.size()));
    return base::unexpected(error("expected ident"));
}

RStatus Cursor::read_null() {
    skip_ws();
    if (text_.substr(pos_, 4) == "null") {
        pos_ += 4;
        return {};
    }
    if (pos_ + 4 > text_.size() && std::string_view("null").starts_with(text_.substr(pos_)))
        return base::unexpected(error_at("EOF while parsing a value", text_.size()));
    return base::unexpected(error("expected ident"));
}

RStatus Cursor::begin_object() {
    skip_ws();
    if (pos_ >= text_.size() || text_[pos_] != '{') return base::unexpected(error("expected `{`"));
    TRY_STATUS(enter());
    ++pos_;
    return {};
}

// Does not look for repeated keys; a caller that forbids them has to compare the keys itself and
// can use key_offset() for the message.
R<std::optional<std::string>> Cursor::next_key() {
    skip_ws();
    if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing an object"));
    if (text_[pos_] == '}') {
        ++pos_;
        --depth_;
        // Closing restores the flag for the enclosing container, where this object was itself an
        // item. Left true after an empty `{}`, it would make the parent refuse the comma that
        // follows.
        first_ = false;
        return std::optional<std::string>{};
    }
    // After the first member a comma is required and a closing brace right behind it is refused,
    // so `{"a":1,}` fails. A comma before the first member fails at the quote check below instead.
    if (!first_) {
        if (text_[pos_] != ',') return base::unexpected(error("expected `,` or `}`"));
        ++pos_;
        skip_ws();
        if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing a value"));
        if (text_[pos_] == '}') return base::unexpected(error("trailing comma"));
    }
    if (text_[pos_] != '"') return base::unexpected(error("key must be a string"));
    first_ = false;
    // Stored before the key is decoded, so it is the offset of the opening quote.
    key_offset_ = pos_;
    std::string key = TRY(parse_string_body());
    skip_ws();
    if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing an object"));
    if (text_[pos_] != ':') return base::unexpected(error("expected `:`"));
    ++pos_;
    return std::optional<std::string>(std::move(key));
}

RStatus Cursor::begin_array() {
    skip_ws();
    if (pos_ >= text_.size() || text_[pos_] != '[') return base::unexpected(error("expected `[`"));
    TRY_STATUS(enter());
    ++pos_;
    return {};
}

// Only positions the cursor: on true the element is still unread, and the caller must consume it
// before asking again. The separator and flag rules match those of next_key.
R<bool> Cursor::next_element() {
    skip_ws();
    if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing a list"));
    if (text_[pos_] == ']') {
        ++pos_;
        --depth_;
        first_ = false;
        return false;
    }
    if (!first_) {
        if (text_[pos_] != ',') return base::unexpected(error("expected `,` or `]`"));
        ++pos_;
        skip_ws();
        if (pos_ >= text_.size()) return base::unexpected(error("EOF while parsing a value"));
        if (text_[pos_] == ']') return base::unexpected(error("trailing comma"));
    }
    first_ = false;
    return true;
}

// Skipped values are still parsed in full, so a bad escape or number in an ignored member fails
// the document. Recursion is bounded because each nested container passes through enter().
RStatus Cursor::skip_value() {
    Kind kind = TRY(peek());
    switch (kind) {
        case Kind::Null: return read_null();
        case Kind::Bool: TRY(read_bool()); return {};
        case Kind::Number: TRY(read_number()); return {};
        case Kind::String: TRY(read_string()); return {};
        case Kind::Array:
            TRY_STATUS(begin_array());
            while (TRY(next_element())) TRY_STATUS(skip_value());
            return {};
        case Kind::Object:
            TRY_STATUS(begin_object());
            while (TRY(next_key())) TRY_STATUS(skip_value());
            return {};
    }
    return {};
}

std::string Cursor::describe_next() {
    // Reading happens on a copy, which leaves the real cursor unmoved. A value that cannot be
    // parsed falls back to its general word, such as "string", so this never fails.
    Cursor copy = *this;
    auto kind = copy.peek();
    if (!kind.ok()) return "value";
    switch (*kind) {
        case Kind::Null: return "null";
        case Kind::Bool: {
            auto b = copy.read_bool();
            return b.ok() ? std::string("boolean `") + (*b ? "true" : "false") + "`" : "boolean";
        }
        case Kind::Number: {
            auto n = copy.read_number();
            if (!n.ok()) return "number";
            return (n->integer ? "integer `" : "floating point `") + std::string(n->text) + "`";
        }
        case Kind::String: {
            auto s = copy.read_string();
            if (!s.ok()) return "string";
            std::string out = "string ";
            // Writes the decoded text back through the JSON string writer instead of inserting it
            // raw into the message.
            json::append_string(out, *s);
            return out;
        }
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

std::string describe(const ReadError& error, std::string_view source) {
    std::size_t line = 1, column = 1;
    std::size_t end = std::min(error.offset, source.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (source[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return error.text + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Separates wrong type from wrong value. With a maximum of 255, `2.0` is an invalid type because
// of its spelling, while `300` and `-1` are invalid values.
R<std::uint64_t> read_unsigned(Cursor& c, std::uint64_t max, std::string_view expected) {
    Kind kind = TRY(c.peek());
    // Both the offset and the description are taken before read_number moves the cursor, so later
    // errors still point at the number itself.
    std::size_t at = c.offset();
    if (kind != Kind::Number)
        return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected " + std::string(expected)));
    std::string shown = c.describe_next();
    Number n = TRY(c.read_number());
    if (!n.integer)
        return base::unexpected(c.error_at("invalid type: " + shown + ", expected " + std::string(expected), at));
    if (n.negative || !n.unsigned_value || *n.unsigned_value > max)
        return base::unexpected(c.error_at("invalid value: " + shown + ", expected " + std::string(expected), at));
    return *n.unsigned_value;
}

R<std::string> read_string_value(Cursor& c, std::string_view expected) {
    Kind kind = TRY(c.peek());
    if (kind != Kind::String)
        return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected " + std::string(expected)));
    return c.read_string();
}

R<bool> read_boolean(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind != Kind::Bool)
        return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected a boolean"));
    return c.read_bool();
}

// Consumes the null, so the cursor is past the value in both cases; kinds other than null and
// string give the error of read_string_value.
R<std::optional<std::string>> read_optional_string(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind == Kind::Null) {
        TRY_STATUS(c.read_null());
        return std::optional<std::string>{};
    }
    return std::optional<std::string>(TRY(read_string_value(c)));
}

}  // namespace library::jsonc

// A raw zip writer for tests: every field can lie (names with NUL bytes or
// drive letters, declared sizes, flags, methods, entry counts), so the
// reader's refusals can be shown on archives no honest tool would make.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testzip {

// Writes a zip archive into a string, byte by byte, from a list of entries and a few archive-wide
// options. For each entry, build writes a local header and body to the output and collects the
// matching directory record on the side; the directory and end records follow after the last
// entry. An optional field left unset is worked out from the real content, while one that is set
// is written as given, even if it contradicts the rest.
struct Entry {
    std::string name;  // raw bytes as stored
    std::string data;  // the uncompressed content
    std::uint16_t method = 8;  // 0 stored, 8 deflated; others store `data` as is
    std::uint16_t flags = 0;   // bit 0: encrypted
    std::optional<std::uint64_t> declared_size;  // the uncompressed size written
    std::optional<std::uint32_t> crc;            // the CRC written
    std::optional<std::string> payload;          // the stored bytes, as given
};

struct Options {
    std::optional<std::uint64_t> claimed_entries;  // the count the end record states
    // Entry and directory offsets count from the start of the output, so they include these bytes.
    std::string before;                            // bytes before the first entry
    bool zip64 = false;                            // write zip64 end records
};

// Writes the low byte first and drops whatever is above 16 bits. The wider writers build on this,
// so 0x04034b50 comes out as 50 4B 03 04.
inline void put16(std::string& out, std::uint64_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
inline void put64(std::string& out, std::uint64_t v) {
    put32(out, v & 0xFFFFFFFF);
    put32(out, v >> 32);
}

// Raw deflate (no zlib header), as zip stores it.
inline std::string deflate_raw(std::string_view data, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so a single deflate call with Z_FINISH can complete
    // the stream; total_out then gives the length to keep.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// `count` zero bytes deflated without holding them: a bomb's payload.
inline std::string deflate_zeros(std::uint64_t count) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), out, buf(1 << 16, '\0');
    while (true) {
        // Takes at most 1 MiB per round. A count of 2,500,000 goes in as 1,048,576, again
        // 1,048,576 and then 402,848, and only that last round asks for Z_FINISH. A count of 0
        // still runs one round, which yields a valid empty stream.
        std::uint64_t n = std::min<std::uint64_t>(count, zeros.size());
        count -= n;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        int flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean that more output is pending, so deflate is called
        // again until it leaves some room.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, flush);
            out.append(buf.data(), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    return out;
}

inline std::string build(const std::vector<Entry>& entries, const Options& options = {}) {
    std::string out = options.before, central;
    for (const Entry& e : entries) {
        std::string body = e.payload ? *e.payload : (e.method == 8 ? deflate_raw(e.data) : e.data);
        // The CRC covers the uncompressed data, even when payload replaces the stored bytes.
        std::uint32_t crc = e.crc ? *e.crc
                                  : static_cast<std::uint32_t>(
                                        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), e.data.size()));
        std::uint64_t size = e.declared_size ? *e.declared_size : e.data.size();
        // 0xFFFFFFFF itself counts as big, because in a 32-bit size field it marks that the real
        // value is in the zip64 extra field.
        bool big = size >= 0xFFFFFFFFull;
        std::string extra;
        if (big) {
            put16(extra, 1);
            // 16 is the length of the two 8-byte sizes that follow, uncompressed first.
            put16(extra, 16);
            put64(extra, size);
            put64(extra, body.size());
        }
        // Taken before the local header is written, so the directory record points at the header's
        // start.
        std::uint64_t offset = out.size();
        put32(out, 0x04034b50);
        put16(out, big ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, big ? 0xFFFFFFFF : body.size());
        put32(out, big ? 0xFFFFFFFF : size);
        put16(out, e.name.size());
        put16(out, extra.size());
        out += e.name + extra + body;

        put32(central, 0x02014b50);
        put16(central, 0x031e);
        put16(central, big ? 45 : 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, big ? 0xFFFFFFFF : body.size());
        put32(central, big ? 0xFFFFFFFF : size);
        put16(central, e.name.size());
        put16(central, extra.size());
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix file mode goes in the upper 16 bits: a regular file with rw-r--r--.
        put32(central, 0100644u << 16);
        put32(central, offset);
        central += e.name + extra;
    }
    std::uint64_t cd_offset = out.size();
    out += central;
    std::uint64_t count = options.claimed_entries ? *options.claimed_entries : entries.size();
    if (options.zip64) {
        std::uint64_t rec = out.size();
        put32(out, 0x06064b50);
        // The record's size without its first 12 bytes: 2 + 2 + 4 + 4 + 4 × 8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, central.size());
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, rec);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Capped, because put16 would wrap a larger count: 70,000 is written as 65,535, not 4,464.
    // With zip64 the fields are filled with ones, which sends the reader to the zip64 record.
    put16(out, options.zip64 ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF));
    put16(out, options.zip64 ? 0xFFFF : std::min<std::uint64_t>(count, 0xFFFF));
    put32(out, options.zip64 ? 0xFFFFFFFF : central.size());
    put32(out, options.zip64 ? 0xFFFFFFFF : cd_offset);
    put16(out, 0);
    return out;
}

}  // namespace testzip

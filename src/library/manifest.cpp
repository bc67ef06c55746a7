/*
 * Turns pet.json text into a checked PetManifest, produces or edits that JSON for saving, and
 * makes up a manifest for a bare image from its path. Reading has two stages: a pass over a Cursor
 * checks JSON types and fills a RawManifest, then parse_manifest cleans the text, chooses the id
 * and applies the value and path rules. The struct readers share read_struct, which walks the JSON
 * and calls back with a field index. Edits skip those stages and work on a generic JSON value, so
 * members the reader doesn't know are kept. Failures travel back as results, with cursor errors
 * carrying an offset into the text.
 */
#include "library/manifest.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <system_error>

#include "base/files.h"
#include "json/json.h"
#include "library/errors.h"
#include "library/readers.h"
#include "library/text.h"

namespace library {

using jsonc::Cursor;
using jsonc::Kind;
using jsonc::R;
using jsonc::RStatus;

namespace {

// --- struct reading -------------------------------------------------------------

struct FieldName {
    std::string_view name;
    // Position in StructSpec::fields, so an alias shares the seen bit and the switch case of the
    // field it stands for.
    std::size_t index;
};

// What read_struct needs to know about one struct. The spans only refer to the constexpr tables
// below, and a struct may have at most 32 fields because StructRead::seen has 32 bits.
struct StructSpec {
    std::string_view name;                   // "RawManifest"
    std::span<const std::string_view> fields;  // declared order
    std::span<const FieldName> aliases;      // second names of fields
    std::size_t min_elements;                // array form: fields that must be there
};

// What a read leaves behind for the check of required fields, which can only run once the struct
// has been read to its end.
struct StructRead {
    std::uint32_t seen = 0;   // bit per field index
    std::size_t end = 0;      // offset just past the struct, for missing-field errors
};

// Declared names are tried before aliases; both give an index into spec.fields, and none means the
// key is unknown.
std::optional<std::size_t> field_index(const StructSpec& spec, std::string_view key) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i)
        if (spec.fields[i] == key) return i;
    for (const FieldName& a : spec.aliases)
        if (a.name == key) return a.index;
    return std::nullopt;
}

std::string expected_struct(const StructSpec& spec) { return "struct " + std::string(spec.name); }

// Reads an object (members by name, unknown ones skipped, repeats refused)
// or an array (fields in declared order) and hands each field to `on_field`.
template <typename OnField>
R<StructRead> read_struct(Cursor& c, const StructSpec& spec, OnField&& on_field) {
    Kind kind = TRY(c.peek());
    StructRead read;
    if (kind == Kind::Object) {
        TRY_STATUS(c.begin_object());
        while (true) {
            auto key = TRY(c.next_key());
            if (!key) break;
            // Taken before the value is read, so that a duplicate is reported at its key and not
            // somewhere behind it.
            std::size_t key_at = c.key_offset();
            auto index = field_index(spec, *key);
            if (!index) {
                // The value of an unknown key still has to be consumed, or the next next_key call
                // would start in the middle of the member.
                TRY_STATUS(c.skip_value());
                continue;
            }
            std::uint32_t bit = 1u << *index;
            // Works on the index, not the spelling: an object with both "purrlocke" and "glimmox"
            // sets bit 6 twice and fails with "duplicate field `purrlocke`", whichever comes
            // first.
            if (read.seen & bit) {
                return base::unexpected(
                    c.error_at("duplicate field `" + std::string(spec.fields[*index]) + "`", key_at));
            }
            read.seen |= bit;
            // The callback must consume exactly one value, since the loop goes straight on to the
            // next key.
            TRY_STATUS(on_field(*index));
        }
        read.end = c.offset();
        return read;
    }
    if (kind == Kind::Array) {
        // Kept because a wrong length is known only after the last element, while the error should
        // point at the start of the array.
        std::size_t start = c.offset();
        TRY_STATUS(c.begin_array());
        std::size_t count = 0;
        while (TRY(c.next_element())) {
            if (count < spec.fields.size()) {
                read.seen |= 1u << count;
                TRY_STATUS(on_field(count));
            } else {
                // Surplus elements are skipped but still counted, so the message gives the real
                // length: nine elements for AnimationMeta give "invalid length 9, expected struct
                // AnimationMeta with 7 elements".
                TRY_STATUS(c.skip_value());
            }
            ++count;
        }
        // Checked after the fields were read, so a bad element is reported before a bad length.
        // For AnimationMeta 5 to 7 elements pass; the other specs here set the minimum to their
        // full field count.
        if (count < spec.min_elements || count > spec.fields.size()) {
            return base::unexpected(c.error_at("invalid length " + std::to_string(count) + ", expected " +
                                                   expected_struct(spec) + " with " +
                                                   std::to_string(spec.fields.size()) + " elements",
                                               start));
        }
        read.end = c.offset();
        return read;
    }
    return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected " + expected_struct(spec)));
}

// Consumes the value only when it is null. On false the cursor still stands before the value, so
// the caller can go on to read it.
R<bool> is_null(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind != Kind::Null) return false;
    TRY_STATUS(c.read_null());
    return true;
}

// Reports the first absent field in the order of `required`, placed at the end of the struct
// because an absent member has no position of its own.
RStatus missing(const Cursor& c, const StructRead& read, std::span<const std::string_view> fields,
                std::initializer_list<std::size_t> required) {
    for (std::size_t i : required)
        if (!(read.seen & (1u << i)))
            return base::unexpected(c.error_at("missing field `" + std::string(fields[i]) + "`", read.end));
    return {};
}

// The order in these tables is part of the format: an index is the element's position in the array
// form, the bit in StructRead::seen and the case label in the matching reader. Reordering or
// inserting a name means changing the switch, the required lists and the alias index with it.
constexpr std::array<std::string_view, 7> kAnimationFields = {"cellWidth", "cellHeight", "columns", "frames",
                                                              "delays",    "faces",      "pixelated"};
constexpr std::array<std::string_view, 2> kExtFields = {"animation", "runFacing"};
constexpr std::array<std::string_view, 3> kRunFacingFields = {"row1", "row2", "base"};
constexpr std::array<std::string_view, 7> kRawFields = {"id",   "displayName", "description", "spritesheetPath",
                                                        "spriteVersionNumber", "kind", "purrlocke"};
// 6 is the position of "purrlocke" in kRawFields and has to follow it if that table changes.
constexpr std::array<FieldName, 1> kRawAliases = {{{"glimmox", 6}}};

constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// --- the raw manifest -----------------------------------------------------------

struct RawManifest {
    std::string id_text;  // from a string or a number; empty otherwise
    std::optional<std::string> display_name;
    std::optional<std::string> description;
    std::optional<std::string> spritesheet_path;
    // spriteVersionNumber: none when absent or null; else whether it is 1 or 2.
    std::optional<std::optional<std::uint8_t>> sprite_version;
    std::optional<std::string> kind;
    std::optional<PurrlockeExt> ext;
};

// Accepts an id written as a number: 42 becomes "42" and -5 becomes "-5". A value of another kind,
// null included, is skipped and gives empty text, which makes parse_manifest fall back to the
// display name instead of failing.
R<std::string> read_id_text(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind == Kind::String) return c.read_string();
    if (kind == Kind::Number) {
        jsonc::Number n = TRY(c.read_number());
        if (n.integer && n.unsigned_value) return std::to_string(*n.unsigned_value);
        if (n.integer && n.signed_value) return std::to_string(*n.signed_value);
        // Reached by fractions and by integers that fit neither integer form.
        std::string out;
        json::append_number(out, n.value);
        return out;
    }
    TRY_STATUS(c.skip_value());
    return std::string();
}

// A wrong version is not a JSON error here. 3, 1.5 or "2" give an empty optional, which
// parse_manifest later turns into its own sentence about 1 or 2.
R<std::optional<std::uint8_t>> read_version(Cursor& c) {
    Kind kind = TRY(c.peek());
    if (kind == Kind::Number) {
        jsonc::Number n = TRY(c.read_number());
        if (n.integer && n.unsigned_value && (*n.unsigned_value == 1 || *n.unsigned_value == 2))
            return std::optional<std::uint8_t>(static_cast<std::uint8_t>(*n.unsigned_value));
        return std::optional<std::uint8_t>{};
    }
    TRY_STATUS(c.skip_value());
    return std::optional<std::uint8_t>{};
}

R<RawManifest> read_raw_manifest(Cursor& c) {
    RawManifest raw;
    // The array form needs all seven elements. The object form has no required members, as there
    // is no call to missing(); the need for an id or a displayName is checked in parse_manifest.
    StructSpec spec{"RawManifest", kRawFields, kRawAliases, kRawFields.size()};
    TRY(read_struct(c, spec, [&](std::size_t field) -> RStatus {
        switch (field) {
            case 0: raw.id_text = TRY(read_id_text(c)); break;
            case 1: raw.display_name = TRY(jsonc::read_optional_string(c)); break;
            case 2: raw.description = TRY(jsonc::read_optional_string(c)); break;
            case 3: raw.spritesheet_path = TRY(jsonc::read_optional_string(c)); break;
            case 4:
                // Leaving here keeps the outer optional empty, as if the member were absent.
                // Assigning the result of read_version fills the outer one even when the inner one
                // is empty, and that difference separates "not given" from "given but wrong".
                if (TRY(is_null(c))) break;
                raw.sprite_version = TRY(read_version(c));
                break;
            case 5: raw.kind = TRY(jsonc::read_optional_string(c)); break;
            case 6: raw.ext = TRY(read_purrlocke_ext(c)); break;
        }
        return {};
    }));
    return raw;
}

// Both characters count on every platform, so one pet.json gets the same verdict everywhere.
bool is_separator(char ch) { return ch == '/' || ch == '\\'; }

bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// A generic value with every object's members sorted by name (bytewise).
json::Value sorted_members(const json::Value& v) {
    if (v.is_object()) {
        std::vector<std::pair<std::string, const json::Value*>> members;
        // Holds pointers into v, which is not changed while they are in use; the values are copied
        // only by the recursive call.
        for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &it.value());
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        json::Value out = json::Value::object();
        for (auto& [k, val] : members) out[k] = sorted_members(*val);
        return out;
    }
    // Elements keep their order, which carries meaning in lists such as delays; only objects
    // inside them are sorted.
    if (v.is_array()) {
        json::Value out = json::Value::array();
        for (const auto& e : v) out.push_back(sorted_members(e));
        return out;
    }
    return v;
}

}  // namespace

// --- member readers ---------------------------------------------------------------

R<Facing> parse_facing(Cursor& c) {
    // Takes a plain word, "left", or an object with one null member, {"left": null}. Matching is
    // done by the string_view overload further down.
    Kind kind = TRY(c.peek());
    // Remembered because the string or the whole object has been consumed by the time an error
    // about it is raised.
    std::size_t at = c.offset();
    auto word_to_facing = [&](const std::string& word) -> R<Facing> {
        if (auto f = parse_facing(std::string_view(word))) return *f;
        return base::unexpected(
            c.error_at("unknown variant `" + word + "`, expected `right` or `left`", at));
    };
    if (kind == Kind::String) {
        std::string word = TRY(c.read_string());
        return word_to_facing(word);
    }
    if (kind == Kind::Object) {
        // {"right": null}: the variant named by the only member.
        TRY_STATUS(c.begin_object());
        auto key = TRY(c.next_key());
        if (!key) return base::unexpected(c.error_at("invalid value: map, expected map with a single key", at));
        Facing f = TRY(word_to_facing(*key));
        Kind inner = TRY(c.peek());
        if (inner != Kind::Null)
            return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected unit variant"));
        TRY_STATUS(c.read_null());
        // Asking for another key also finishes the object, so this call is needed on good input
        // too. {"right": null, "left": null} is refused here.
        if (TRY(c.next_key()))
            return base::unexpected(c.error_at("invalid value: map, expected map with a single key", at));
        return f;
    }
    return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected enum Facing"));
}

// Null gives none. Only types, the 32-bit range and the presence of the first five fields are
// checked; frames is not compared with the number of delays, and zero sizes pass, so
// check_animation_layout still has to judge the result.
R<std::optional<AnimationMeta>> read_animation_meta(Cursor& c) {
    if (TRY(is_null(c))) return std::optional<AnimationMeta>{};
    AnimationMeta meta;
    // The 5 lets the array form stop after delays; faces and pixelated then keep their defaults,
    // Right and false. It has to agree with the required list below.
    StructSpec spec{"AnimationMeta", kAnimationFields, {}, 5};
    StructRead read = TRY(read_struct(c, spec, [&](std::size_t field) -> RStatus {
        switch (field) {
            case 0: meta.cell_width = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, kU32Max, "u32"))); break;
            case 1: meta.cell_height = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, kU32Max, "u32"))); break;
            case 2: meta.columns = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, kU32Max, "u32"))); break;
            case 3: meta.frames = static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, kU32Max, "u32"))); break;
            case 4: {
                Kind kind = TRY(c.peek());
                // Checked by hand so that null or a number in place of the list gets a message
                // naming the expected type.
                if (kind != Kind::Array)
                    return base::unexpected(c.error("invalid type: " + c.describe_next() + ", expected a sequence"));
                TRY_STATUS(c.begin_array());
                meta.delays.clear();
                while (TRY(c.next_element())) {
                    // A delay list never needs more entries than a byte limit
                    // allows; the manifest's own 64 KB cap bounds it.
                    meta.delays.push_back(static_cast<std::uint32_t>(TRY(jsonc::read_unsigned(c, kU32Max, "u32"))));
                }
                break;
            }
            case 5: meta.faces = TRY(parse_facing(c)); break;
            case 6: meta.pixelated = TRY(jsonc::read_boolean(c)); break;
        }
        return {};
    }));
    // Matters for the object form; an array that passed the length check already has bits 0 to 4
    // set.
    TRY_STATUS(missing(c, read, kAnimationFields, {0, 1, 2, 3, 4}));
    return std::optional<AnimationMeta>(std::move(meta));
}

// Null gives none, and either member may be absent or null in the object form, so an empty object
// yields an extension with nothing in it.
R<std::optional<PurrlockeExt>> read_purrlocke_ext(Cursor& c) {
    if (TRY(is_null(c))) return std::optional<PurrlockeExt>{};
    PurrlockeExt ext;
    StructSpec spec{"PurrlockeExt", kExtFields, {}, kExtFields.size()};
    TRY(read_struct(c, spec, [&](std::size_t field) -> RStatus {
        if (field == 0) {
            ext.animation = TRY(read_animation_meta(c));
        } else {
            if (TRY(is_null(c))) {
                ext.run_facing.reset();
            } else {
                ext.run_facing = TRY(parse_facing(c));
            }
        }
        return {};
    }));
    return std::optional<PurrlockeExt>(std::move(ext));
}

// Null gives none. Unlike the extension, this struct has no optional parts: each of the three
// fields must be there in both forms, and base must fit in 0..255.
R<std::optional<RunFacing>> read_run_facing(Cursor& c) {
    if (TRY(is_null(c))) return std::optional<RunFacing>{};
    RunFacing run;
    StructSpec spec{"RunFacing", kRunFacingFields, {}, kRunFacingFields.size()};
    StructRead read = TRY(read_struct(c, spec, [&](std::size_t field) -> RStatus {
        switch (field) {
            case 0: run.row1 = TRY(parse_facing(c)); break;
            case 1: run.row2 = TRY(parse_facing(c)); break;
            case 2: run.base = static_cast<std::uint8_t>(TRY(jsonc::read_unsigned(c, 255, "u8"))); break;
        }
        return {};
    }));
    TRY_STATUS(missing(c, read, kRunFacingFields, {0, 1, 2}));
    return std::optional<RunFacing>(run);
}

// --- the manifest -------------------------------------------------------------------

std::optional<Facing> parse_facing(std::string_view word) {
    // The comparison is exact, so "Right" or " left" gives none.
    if (word == "right") return Facing::Right;
    if (word == "left") return Facing::Left;
    return std::nullopt;
}

// frames is not handed over. The values are passed by position, and the first three have the same
// type, so a changed order in AnimationLayout would swap them without a compile error.
AnimationLayout layout_of(const AnimationMeta& meta) {
    return AnimationLayout{meta.cell_width, meta.cell_height, meta.columns, meta.delays, meta.faces, meta.pixelated};
}

std::optional<std::filesystem::path> normalize_sheet_path(std::string_view text) {
    // A drive ("C:" with or without a separator after it) or anything that
    // starts with a separator (root, "\\server\share", "\\?\", "\\.\").
    if (!text.empty() && is_separator(text.front())) return std::nullopt;
    // "C:pet.webp" is refused as well as "C:\pet.webp", since on Windows a path with a drive
    // replaces the folder it is joined to.
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return std::nullopt;
    // System calls that take C strings would stop at the NUL and open a different name from the
    // one checked.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path out;
    bool any = false;
    std::size_t pos = 0;
    // The <= allows a last round at the end of the text, where substr gives an empty part that is
    // skipped. "art/./pet.webp" yields "art", "." and "pet.webp", so the result is art/pet.webp.
    while (pos <= text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view part = text.substr(pos, end - pos);
        // Refused wherever it stands, even in "a/../b", which would stay inside the folder: the
        // parts are never resolved against each other.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            out /= std::string(part);
            any = true;
        }
        pos = end + 1;
    }
    // Text such as "", "." or "./" names no file.
    if (!any) return std::nullopt;
    return out;
}

base::Result<PetManifest> parse_manifest(std::string_view bytes) {
    // Comes before parsing, so the size of the input bounds the work and memory of the reader,
    // including the list of delays.
    if (bytes.size() > kMaxManifestBytes) return base::fail("pet.json is larger than 64 KB");
    Cursor c(bytes, 127);
    // The lambda is called at once so that TRY returns into raw_read and not out of
    // parse_manifest; a failure can then get the common prefix and its line and column.
    auto raw_read = [&]() -> R<RawManifest> {
        RawManifest raw = TRY(read_raw_manifest(c));
        TRY_STATUS(c.finish());
        return raw;
    }();
    if (!raw_read.ok()) return base::fail("pet.json is not valid JSON: " + jsonc::describe(raw_read.error(), bytes));
    RawManifest raw = std::move(raw_read).value();

    std::string name = raw.display_name ? clean_text(*raw.display_name, kNameLimit) : std::string();
    // A blank id counts as absent: id "  " with displayName "Mochi" uses "Mochi". The view refers
    // to name or raw.id_text, so neither may be changed or moved from before the slug is made.
    std::string_view source = trim_white(raw.id_text).empty() ? std::string_view(name) : std::string_view(raw.id_text);
    if (trim_white(source).empty()) return base::fail("pet.json needs an id or a displayName");

    PetManifest m;
    m.id = slug_from_name(source);
    // With id 42 and no displayName, the slug made from "42" also serves as the display name.
    m.display_name = name.empty() ? m.id : name;

    if (raw.sprite_version) {
        // The outer optional is filled but the inner one is empty: a value was given and was
        // neither 1 nor 2.
        if (!*raw.sprite_version) return base::fail("spriteVersionNumber must be 1 or 2");
        m.sprite_version = **raw.sprite_version;
    }

    std::string_view sheet = raw.spritesheet_path ? trim_white(*raw.spritesheet_path) : std::string_view();
    m.spritesheet_path = sheet.empty() ? std::string("spritesheet.webp") : std::string(sheet);
    // Only the verdict is used and the text is stored as written, so code that opens the sheet has
    // to normalize it again before joining it to the folder.
    if (!normalize_sheet_path(m.spritesheet_path))
        return base::fail("spritesheetPath must be a relative path inside the pet");

    m.description = raw.description ? clean_text(*raw.description, kDescriptionLimit) : std::string();
    if (raw.kind) {
        std::string kind = clean_text(*raw.kind, kKindLimit);
        // A kind that cleaning leaves empty is treated as absent.
        if (!kind.empty()) m.kind = std::move(kind);
    }
    if (raw.ext) {
        m.animation = std::move(raw.ext->animation);
        m.run_facing = raw.ext->run_facing;
    }
    return m;
}

// Builds the JSON from the manifest's checked fields; members of the source pet.json that
// PetManifest doesn't hold are not carried over.
std::string write_fresh_manifest(const PetManifest& manifest, SheetFormat format, std::uint8_t sheet_version) {
    json::Value v = json::Value::object();
    v["id"] = manifest.id;
    v["displayName"] = manifest.display_name;
    v["description"] = manifest.description;
    // Follows the format argument and not manifest.spritesheet_path, so the sheet has to be stored
    // under this name.
    v["spritesheetPath"] = std::string("spritesheet.") + image::format_name(format);
    // Uses the version found for the sheet, not manifest.sprite_version. Version 1 is left
    // unwritten, and an animated pet gets no version.
    if (!manifest.animation && sheet_version == 2) v["spriteVersionNumber"] = 2;
    if (manifest.kind) v["kind"] = *manifest.kind;
    if (manifest.animation || manifest.run_facing) {
        json::Value ext = json::Value::object();
        if (const auto& a = manifest.animation) {
            json::Value anim = json::Value::object();
            anim["cellWidth"] = a->cell_width;
            anim["cellHeight"] = a->cell_height;
            anim["columns"] = a->columns;
            anim["frames"] = a->frames;
            json::Value delays = json::Value::array();
            for (std::uint32_t d : a->delays) delays.push_back(d);
            anim["delays"] = std::move(delays);
            anim["faces"] = std::string(facing_word(a->faces));
            anim["pixelated"] = a->pixelated;
            ext["animation"] = std::move(anim);
        }
        if (manifest.run_facing) ext["runFacing"] = std::string(facing_word(*manifest.run_facing));
        v["purrlocke"] = std::move(ext);
    }
    return json::write_pretty(v);
}

// Applies the edit in memory first; the file is touched only by the replacing write at the end, so
// the earlier returns need no undo.
base::Status rewrite_pet_json(const std::filesystem::path& folder, const PetEdit& edit) {
    const std::filesystem::path file = folder / "pet.json";
    // pet.json passed the 64 KB check when the pet was loaded; a file that
    // has grown wildly since is still not read without bound.
    std::string bytes = TRY(read_file_limited(file, 16 * kMaxManifestBytes));
    auto parsed = json::read(bytes);
    if (!parsed.ok()) return base::fail(parsed.error().message);
    json::Value v = std::move(parsed).value();
    const bool rename = std::holds_alternative<RenameEdit>(edit);
    // A rename can start from a document that is just null; a facing edit can't, as it needs an
    // existing animation object.
    if (rename && v.is_null()) v = json::Value::object();
    if (!v.is_object()) {
        if (!rename) return base::fail("only GIF/WebP pets have a facing");
        return base::fail("pet.json is not a JSON object");
    }

    // Runs before the edit because the facing branch looks only under "purrlocke". When both
    // members exist, the legacy one is dropped and "purrlocke" stays as it is.
    if (v.contains("glimmox")) {
        json::Value legacy = std::move(v["glimmox"]);
        v.erase("glimmox");
        if (!v.contains("purrlocke")) v["purrlocke"] = std::move(legacy);
    }
    if (const auto* rename = std::get_if<RenameEdit>(&edit)) {
        // The id is left alone, so a rename doesn't change what the pet is identified by.
        v["displayName"] = rename->display_name;
    } else {
        // The iterators below point into v, so setting "faces" through them changes the document
        // that is written out. The members are looked up with find because operator[] would create
        // missing ones.
        const auto& facing = std::get<FacingEdit>(edit);
        auto ext = v.find("purrlocke");
        if (ext == v.end() || !ext->is_object()) return base::fail("only GIF/WebP pets have a facing");
        auto anim = ext->find("animation");
        if (anim == ext->end() || !anim->is_object()) return base::fail("only GIF/WebP pets have a facing");
        (*anim)["faces"] = std::string(facing_word(facing.faces));
    }

    const std::string text = json::write_pretty(sorted_members(v));
    // A link in the temporary file's place is refused, never written through.
    if (auto written = base::write_replacing(folder / "pet.json.tmp", file, text); !written)
        return base::unexpected(io_error(written.error()));
    return {};
}

// --- names for bare images ---------------------------------------------------------

namespace {

// A name that isn't valid UTF-8 is treated as no name, which sends guess_pet_name to its next
// choice.
std::string utf8_or_empty(const std::string& s) { return is_valid_utf8(s) ? s : std::string(); }

bool all_ascii_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Removes at most one suffix, either " (digits)" or a separator with one to three digits: "cat
// (2)" and "cat-12" become "cat", while "cat-1 (2)" becomes "cat-1".
std::string remove_copy_number(std::string text) {
    std::size_t paren = text.rfind(" (");
    if (paren != std::string::npos) {
        std::string_view rest = std::string_view(text).substr(paren + 2);
        // At least two characters means one digit and the closing bracket. If the bracket holds
        // something else, the separator rule below still gets its turn.
        if (rest.size() >= 2 && rest.back() == ')' && all_ascii_digits(rest.substr(0, rest.size() - 1)))
            return text.substr(0, paren);
    }
    std::size_t sep = text.find_last_of(" -_");
    if (sep != std::string::npos) {
        std::string_view rest = std::string_view(text).substr(sep + 1);
        // The limit of three digits keeps longer numbers, such as the year in "cat 2024".
        if (rest.size() >= 1 && rest.size() <= 3 && all_ascii_digits(rest)) return text.substr(0, sep);
    }
    return text;
}

std::string collapse_white(std::string_view text) {
    // Split at runs of White_Space and join with one space.
    std::string out;
    std::string word;
    std::size_t pos = 0;
    // Does nothing without a pending word, so leading white space and runs of it add no extra
    // spaces.
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out.push_back(' ');
        out += word;
        word.clear();
    };
    while (pos < text.size()) {
        // Decode one code point by taking the UTF-8 sequence as is.
        auto c = static_cast<unsigned char>(text[pos]);
        // The lead byte gives the length of the sequence: 0x41 is one byte, 0xC3 two, 0xE2 three,
        // 0xF0 four. This relies on text being valid UTF-8.
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps a sequence cut off at the end from moving pos beyond the text.
        n = std::min(n, text.size() - pos);
        std::string_view ch = text.substr(pos, n);
        // trim_white empties a lone code point exactly when it is white space, so the set of white
        // space is defined in one place.
        if (trim_white(ch).empty()) {
            flush();
        } else {
            word.append(ch);
        }
        pos += n;
    }
    flush();
    return out;
}

}  // namespace

PetManifest guess_pet_name(const std::filesystem::path& path) {
    // Only the last extension goes, so "Mochi.codex-pet.zip" leaves "Mochi.codex-pet" and the
    // suffix is cut next. A file whose stem is just the suffix ends up empty and counts as
    // generic.
    std::string stem = path.has_filename() ? utf8_or_empty(path.stem().string()) : std::string();
    constexpr std::string_view kSuffix = ".codex-pet";
    if (stem.size() >= kSuffix.size() && std::string_view(stem).ends_with(kSuffix))
        stem.resize(stem.size() - kSuffix.size());

    std::string name;
    bool generic = stem.empty();
    if (!generic) {
        // Trailing white space goes first, since it would hide a copy number from the checks at
        // the end of the text.
        std::string text = remove_copy_number(std::string(trim_white_end(stem)));
        static constexpr std::array<std::string_view, 7> kWords = {"spritesheet", "sprite", "sheet",  "image",
                                                                   "download",    "preview", "poster"};
        std::string lowered = to_lower_full(text);
        // Compared after the copy number is gone, so "Sheet (3).png" is generic too. The lowered
        // text serves only for the comparison; the name keeps its case.
        generic = std::find(kWords.begin(), kWords.end(), lowered) != kWords.end();
        if (!generic) name = std::move(text);
    }
    if (generic) {
        std::filesystem::path parent = path.parent_path();
        std::string folder = parent.has_filename() ? utf8_or_empty(parent.filename().string()) : std::string();
        // Folders that say where a file landed and not what it shows; an image in one of them, or
        // with no usable parent name, becomes "New pet".
        static constexpr std::array<std::string_view, 5> kPlaces = {"downloads", "desktop", "documents", "tmp",
                                                                    "temp"};
        std::string lowered = to_lower_full(folder);
        if (folder.empty() || std::find(kPlaces.begin(), kPlaces.end(), lowered) != kPlaces.end())
            name = "New pet";
        else
            name = folder;
    }
    // Has to precede collapse_white, which then merges the new spaces. For
    // /pets/space_cat/sprite-2.png the stem becomes "sprite", which is generic, so the folder
    // gives "space_cat", then "space cat" and finally "Space cat".
    for (char& ch : name)
        if (ch == '_' || ch == '-') ch = ' ';
    name = upper_first_full(collapse_white(clean_text(name, kNameLimit)));

    // Only the name and id are set. spritesheet_path stays empty here, unlike in a manifest from
    // parse_manifest.
    PetManifest m;
    m.display_name = name;
    m.id = slug_from_name(name);
    return m;
}

}  // namespace library

/*
 * Fixes what the text of a pet.json turns into, how a new one is written and how an existing one
 * is edited. The parsing tests work on strings alone: good input is checked field by field, bad
 * input by its exact message through error_of. The rewriting tests put a file into a temporary
 * folder, apply one edit and compare the bytes afterwards. Written text is compared whole, so
 * member order and indentation are part of what callers can rely on.
 */
#include "library/manifest.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "library/test_files.h"

namespace library {
namespace {

base::Result<PetManifest> parse(std::string_view text) { return parse_manifest(text); }

// Gives "<ok>" when the text parses, so a wrongly accepted manifest shows as a plain mismatch.
std::string error_of(std::string_view text) {
    auto r = parse(text);
    return r.ok() ? std::string("<ok>") : r.error().message;
}

TEST(ParseManifest, SizeLimitComesBeforeParsing) {
    std::string head = R"({"id":"cat","description":")";
    std::string tail = "\"}";
    // The filling is whatever the head and tail leave of 65536 bytes, which puts the text exactly
    // on the limit. The limit itself is still accepted.
    std::string exact = head + std::string(65536 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), 65536u);
    EXPECT_TRUE(parse(exact).ok());
    // 65537 bytes with a brace that is never closed. Getting the size message and not a JSON one
    // shows that the length is tested first.
    std::string over = "{" + std::string(65536, ' ');  // not even JSON
    EXPECT_EQ(error_of(over), "pet.json is larger than 64 KB");
}

// An id is lower-cased and other characters become hyphens, so "Fluffy Cat" gives fluffy-cat and
// the number 1.5 gives 1-5. An id that is empty, blank, null or an array falls back to the display
// name. The other way round, a missing name takes the finished id. Control and direction
// characters are removed from names, and member names are case-sensitive, so DisplayName is
// ignored.
TEST(ParseManifest, IdsAndNames) {
    struct Case {
        const char* json;
        const char* id;
        const char* name;
    };
    const Case cases[] = {
        {R"({"displayName":"Fluffy"})", "fluffy", "Fluffy"},
        {R"({"id":"Fluffy Cat"})", "fluffy-cat", "fluffy-cat"},
        {R"({"id":7})", "7", "7"},
        {R"({"id":1.5,"displayName":"X"})", "1-5", "X"},
        {R"({"id":"","displayName":"Rex"})", "rex", "Rex"},
        {R"({"id":"  ","displayName":"Rex"})", "rex", "Rex"},
        {R"({"id":["a"],"displayName":"Rex"})", "rex", "Rex"},
        {R"({"id":"rex","displayName":"\u202eRex\u0007 "})", "rex", "Rex"},
        {R"({"id":"rex","DisplayName":"Other"})", "rex", "rex"},
        {R"({"id":null,"displayName":"Null Id"})", "null-id", "Null Id"},
    };
    for (const Case& c : cases) {
        auto r = parse(c.json);
        ASSERT_TRUE(r.ok()) << c.json << ": " << r.error().message;
        EXPECT_EQ(r->id, c.id) << c.json;
        EXPECT_EQ(r->display_name, c.name) << c.json;
    }
}

// The test applies after cleaning: a name made of blanks or control characters counts as none. A
// number can serve as an id, but true cannot.
TEST(ParseManifest, NeedsAnIdOrAName) {
    for (const char* json : {R"({})", R"({"displayName":"  "})", R"({"displayName":"\u0001\u0002"})",
                             R"({"id":true})", R"({"id":"","displayName":null})"}) {
        EXPECT_EQ(error_of(json), "pet.json needs an id or a displayName") << json;
    }
}

TEST(ParseManifest, SpriteVersion) {
    EXPECT_EQ(parse(R"({"id":"a","spriteVersionNumber":1})")->sprite_version, 1);
    EXPECT_EQ(parse(R"({"id":"a","spriteVersionNumber":2})")->sprite_version, 2);
    // Null means the same as leaving the member out, and both differ from a wrong value, which is
    // an error.
    EXPECT_FALSE(parse(R"({"id":"a","spriteVersionNumber":null})")->sprite_version);
    EXPECT_FALSE(parse(R"({"id":"a"})")->sprite_version);
    // The values are pasted in as raw JSON. Only the integers 1 and 2 pass: 2.0 and 2e0 are
    // refused although they equal 2, and so is the string "2".
    for (const char* v : {"\"2\"", "2.0", "0", "3", "true", "2e0", "-1", "[2]"}) {
        std::string json = std::string(R"({"id":"a","spriteVersionNumber":)") + v + "}";
        EXPECT_EQ(error_of(json), "spriteVersionNumber must be 1 or 2") << v;
    }
}

TEST(ParseManifest, SheetPaths) {
    EXPECT_EQ(parse(R"({"id":"a","spritesheetPath":"   "})")->spritesheet_path, "spritesheet.webp");
    EXPECT_EQ(parse(R"({"id":"a","spritesheetPath":null})")->spritesheet_path, "spritesheet.webp");
    // Blanks around the path are trimmed, but the "./" parts stay. The manifest keeps the path as
    // written, and normalize_sheet_path reduces it separately.
    EXPECT_EQ(parse(R"({"id":"a","spritesheetPath":" ./art/./sheet.png "})")->spritesheet_path,
              "./art/./sheet.png");
    // The rule holds for both path styles, so drive letters, leading backslashes and "..\\" are
    // refused even where the system would take them as ordinary names. "art/../x.png" would end
    // inside the pet and still fails, since any ".." is enough. "." and "./" name no file.
    for (const char* p : {"../x.png", "art/../x.png", "a/b/..", "/abs.png", "\\\\server\\share\\x.png",
                          "\\x.png", "C:x.png", "c:\\x.png", "C:/x.png", ".", "./", "//?/c:/x", "a\\..\\b"}) {
        // Built as a value and then written, so that the backslashes are escaped properly.
        json::Value v = {{"id", "a"}, {"spritesheetPath", p}};
        EXPECT_EQ(error_of(json::write_compact(v)), "spritesheetPath must be a relative path inside the pet") << p;
    }
}

TEST(NormalizeSheetPath, JoinsKeptComponents) {
    EXPECT_EQ(normalize_sheet_path("./art/./sheet.png"), std::filesystem::path("art/sheet.png"));
    // A backslash separates like a slash, and the empty parts from doubled or trailing ones are
    // dropped.
    EXPECT_EQ(normalize_sheet_path("art\\\\sheet.png\\"), std::filesystem::path("art/sheet.png"));
    // A single letter and a colon at the start reads as a drive. In a later part, as in the next
    // line, the colon is an ordinary character.
    EXPECT_EQ(normalize_sheet_path("a:b/c.png"), std::nullopt);
    EXPECT_EQ(normalize_sheet_path("art/c:x.png"), std::filesystem::path("art/c:x.png"));
    // The length keeps the zero byte in the view. Such a byte would cut the path short once it is
    // passed on as a C string.
    EXPECT_EQ(normalize_sheet_path(std::string_view("a\0b", 3)), std::nullopt);
    EXPECT_EQ(normalize_sheet_path(""), std::nullopt);
}

TEST(ParseManifest, ExtensionObject) {
    // "glimmox" is the older name of the "purrlocke" object. Both must give equal manifests, as
    // the comparison below checks.
    auto r = parse(R"({"id":"a","glimmox":{"runFacing":"left","animation":{"cellWidth":10,"cellHeight":12,
        "columns":2,"frames":3,"delays":[100,90,80]}}})");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->run_facing, Facing::Left);
    ASSERT_TRUE(r->animation);
    EXPECT_EQ(r->animation->cell_width, 10u);
    EXPECT_EQ(r->animation->delays, (std::vector<std::uint32_t>{100, 90, 80}));
    // The text gives neither member, so these are the defaults.
    EXPECT_EQ(r->animation->faces, Facing::Right);
    EXPECT_FALSE(r->animation->pixelated);

    auto same = parse(R"({"id":"a","purrlocke":{"runFacing":"left","animation":{"cellWidth":10,"cellHeight":12,
        "columns":2,"frames":3,"delays":[100,90,80]}}})");
    EXPECT_EQ(*r, *same);

    // A facing may also be an object with the word as its only member and null as the value.
    // Members that aren't known, such as "other", are skipped with whatever they hold.
    auto word_object = parse(R"({"id":"a","purrlocke":{"runFacing":{"right":null},"other":[1,{"x":2}]}})");
    ASSERT_TRUE(word_object.ok()) << word_object.error().message;
    EXPECT_EQ(word_object->run_facing, Facing::Right);
}

// Columns count from 1 and point at the start of the offending piece: in the first case the second
// name begins at column 26. It is reported as purrlocke because both names fill one field.
// 4294967296 is one more than a u32 can hold. A byte order mark isn't skipped, and the unfinished
// object is reported one column past its end.
TEST(ParseManifest, ReaderFailuresSayWhatAndWhere) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"id":"a","purrlocke":{},"glimmox":{}})", "duplicate field `purrlocke` at line 1 column 26"},
        {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 11"},
        {"{\"id\":\"a\",\n \"purrlocke\":{\"animation\":{\"cellWidth\":1,\"cellHeight\":1,\"columns\":1,\"frames\":1}}}",
         "missing field `delays` at line 2 column 80"},
        {R"({"id":"a","purrlocke":{"runFacing":"up"}})", "unknown variant `up`, expected `right` or `left` at line 1 column 36"},
        {R"({"id":"a","displayName":5})", "invalid type: integer `5`, expected a string at line 1 column 25"},
        {R"({"id":"a","purrlocke":{"animation":{"cellWidth":-1}}})", "invalid value: integer `-1`, expected u32 at line 1 column 49"},
        {R"({"id":"a","purrlocke":{"animation":{"cellWidth":1.5}}})", "invalid type: floating point `1.5`, expected u32 at line 1 column 49"},
        {R"({"id":"a","purrlocke":{"animation":{"cellWidth":4294967296}}})", "invalid value: integer `4294967296`, expected u32 at line 1 column 49"},
        {R"("cat")", "invalid type: string \"cat\", expected struct RawManifest at line 1 column 1"},
        {"\xEF\xBB\xBF{\"id\":\"a\"}", "expected value at line 1 column 1"},
        {R"({"id":"a"} {})", "trailing characters at line 1 column 12"},
        {R"({"id":"a")", "EOF while parsing an object at line 1 column 10"},
        {R"({id:"a"})", "key must be a string at line 1 column 2"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {R"(["a",null,null,null,null,null])", "invalid length 6, expected struct RawManifest with 7 elements at line 1 column 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.json), std::string("pet.json is not valid JSON: ") + c.message) << c.json;
}

TEST(ParseManifest, NestingIsBounded) {
    // Builds brackets inside a member that the manifest doesn't know, so skipped values are held
    // to the depth limit as well.
    auto nested = [](int levels) {
        // The top-level object counts as one level.
        std::string s = R"({"id":"a","x":)";
        // Starts at 1 because the object is the first level: 127 levels mean 126 brackets, the
        // deepest text still accepted.
        for (int i = 1; i < levels; ++i) s += "[";
        for (int i = 1; i < levels; ++i) s += "]";
        return s + "}";
    };
    EXPECT_TRUE(parse(nested(127)).ok());
    EXPECT_NE(error_of(nested(128)).find("recursion limit exceeded"), std::string::npos);
    // This text is far deeper, but the size limit stops it before the parser can descend into it.
    EXPECT_NE(error_of(std::string(100000, '[')).find("larger than 64 KB"), std::string::npos);
}

// The fields may also come as an array, by position: id, name, description, sheet path, version,
// kind, extension. The extension is then the animation followed by the facing, and the animation
// starts with cell width, cell height, columns, frames and delays. Its last two members may be
// missing, but the outer array needs exactly seven elements.
TEST(ParseManifest, ArrayForm) {
    auto r = parse(R"(["cat","Cat","d","s.png",2,"k",[{"cellWidth":1},null]])");
    EXPECT_FALSE(r.ok());  // the animation object misses fields
    r = parse(R"(["cat","Cat","d","s.png",2,"k",[[1,2,3,1,[5]],"left"]])");
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->id, "cat");
    EXPECT_EQ(r->spritesheet_path, "s.png");
    EXPECT_EQ(r->sprite_version, 2);
    EXPECT_EQ(r->kind, "k");
    ASSERT_TRUE(r->animation);
    EXPECT_EQ(r->animation->columns, 3u);
    EXPECT_EQ(r->run_facing, Facing::Left);
    EXPECT_FALSE(parse(R"(["cat",null,null,null,null,null,null,null])").ok());
}

TEST(ParseManifest, KindAndDescriptionAreCleanedAndCut) {
    // The blank is the 32nd character of the kind. The result ends before it, so the cut leaves no
    // trailing blank behind.
    auto r = parse(std::string(R"({"id":"a","kind":")") + std::string(31, 'k') + " xxxxxxxx\",\"description\":\"\\u0007hi\"}");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->kind, std::string(31, 'k'));
    EXPECT_EQ(r->description, "hi");
    // A kind with nothing left after cleaning is absent, not an empty string.
    EXPECT_FALSE(parse(R"({"id":"a","kind":"\u0001\u0002"})")->kind);
}

TEST(FreshManifest, WritesOnlyWhatThePetHas) {
    PetManifest m;
    m.id = "cat";
    m.display_name = "Cät";
    m.description = "";
    // This name must not reach the file. The written path is "spritesheet" with the extension of
    // the given format, here png and below gif.
    m.spritesheet_path = "whatever.png";
    // An empty description is still written, while a missing kind or extension is left out. The
    // version appears for 2 only; the second text, written for version 1, has no such member.
    EXPECT_EQ(write_fresh_manifest(m, SheetFormat::Png, 2),
              "{\n  \"id\": \"cat\",\n  \"displayName\": \"Cät\",\n  \"description\": \"\",\n"
              "  \"spritesheetPath\": \"spritesheet.png\",\n  \"spriteVersionNumber\": 2\n}");
    m.kind = "cat";
    m.animation = AnimationMeta{4, 5, 2, 2, {100, 120}, Facing::Left, true};
    m.run_facing = Facing::Right;
    std::string text = write_fresh_manifest(m, SheetFormat::Gif, 1);
    EXPECT_EQ(text,
              "{\n  \"id\": \"cat\",\n  \"displayName\": \"Cät\",\n  \"description\": \"\",\n"
              "  \"spritesheetPath\": \"spritesheet.gif\",\n  \"kind\": \"cat\",\n  \"purrlocke\": {\n"
              "    \"animation\": {\n      \"cellWidth\": 4,\n      \"cellHeight\": 5,\n      \"columns\": 2,\n"
              "      \"frames\": 2,\n      \"delays\": [\n        100,\n        120\n      ],\n"
              "      \"faces\": \"left\",\n      \"pixelated\": true\n    },\n    \"runFacing\": \"right\"\n  }\n}");
    // What is written reads back the same.
    auto back = parse_manifest(text);
    ASSERT_TRUE(back.ok());
    // The file holds the standard sheet name, so the original is brought in line before the two
    // are compared.
    m.spritesheet_path = "spritesheet.gif";
    EXPECT_EQ(*back, m);
}

// Members unknown to the manifest survive an edit, because the JSON itself is changed and not a
// parsed manifest written back. The output is sorted at every depth, so "a" comes before "b"
// inside zeta. The older extension name is replaced on the way, even though the edit only concerns
// the display name.
TEST(RewritePetJson, RenameKeepsOtherMembersSortedAndMovesLegacyKey) {
    TempDir dir;
    write_bytes(dir.path() / "pet.json",
                R"({"zeta":{"b":1,"a":2},"id":"cat","displayName":"Old","glimmox":{"runFacing":"left"}})");
    ASSERT_TRUE(rewrite_pet_json(dir.path(), RenameEdit{"New"}).ok());
    EXPECT_EQ(read_bytes(dir.path() / "pet.json"),
              "{\n  \"displayName\": \"New\",\n  \"id\": \"cat\",\n  \"purrlocke\": {\n    \"runFacing\": \"left\"\n"
              "  },\n  \"zeta\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pet.json.tmp"));
}

// The newer object wins and the older one is dropped without merging, so its "x" is lost. The
// facing edit writes to the animation's "faces" and doesn't add a runFacing.
TEST(RewritePetJson, LegacyValueIsDroppedWhenBothExist) {
    TempDir dir;
    write_bytes(dir.path() / "pet.json",
                R"({"id":"cat","purrlocke":{"animation":{"faces":"right"}},"glimmox":{"x":1}})");
    ASSERT_TRUE(rewrite_pet_json(dir.path(), FacingEdit{Facing::Left}).ok());
    EXPECT_EQ(read_bytes(dir.path() / "pet.json"),
              "{\n  \"id\": \"cat\",\n  \"purrlocke\": {\n    \"animation\": {\n      \"faces\": \"left\"\n    }\n  }\n}");
}

// Covers a missing extension, an animation of the wrong type and an extension of the wrong type.
// All three are refused alike, and no animation is made up to hold the value.
TEST(RewritePetJson, FacingNeedsAnAnimationObject) {
    for (const char* json : {R"({"id":"cat"})", R"({"id":"cat","purrlocke":{"animation":[1]}})",
                             R"({"id":"cat","purrlocke":5})"}) {
        TempDir dir;
        write_bytes(dir.path() / "pet.json", json);
        auto r = rewrite_pet_json(dir.path(), FacingEdit{Facing::Left});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "only GIF/WebP pets have a facing");
        // A refused edit leaves the bytes as they were, without even the sorting or indentation
        // that a successful one brings.
        EXPECT_EQ(read_bytes(dir.path() / "pet.json"), json);
    }
}

// A file that can't be parsed is kept for its owner to repair, not replaced by one that holds the
// new name alone.
TEST(RewritePetJson, BrokenFileIsLeftAlone) {
    TempDir dir;
    write_bytes(dir.path() / "pet.json", "{nope");
    EXPECT_FALSE(rewrite_pet_json(dir.path(), RenameEdit{"X"}).ok());
    EXPECT_EQ(read_bytes(dir.path() / "pet.json"), "{nope");
    // A missing folder gives the system's own message, and the edit doesn't create a pet.json.
    auto missing = rewrite_pet_json(dir.path() / "none", RenameEdit{"X"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace library

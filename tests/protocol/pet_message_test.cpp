#include "protocol/pet_message.h"

#include <limits>

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace protocol {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Golden {
    PetMessage message;
    std::string text;
};

TEST(PetMessages, EveryMessageHasItsExactText) {
    // Values pick different number forms: 120.0 keeps its ".0", the integer frame has none, and
    // 1e-6 comes out in exponent form.
    WalkState walk{.ax = 0.5, .speed = 120.0, .stride = 2.0, .frame = 3, .frame_time = 0.25, .loops = 7, .mode_time = 1e-6};
    // Some rows fix a rule rather than a plain field. Care writes the food for "eat" but drops it
    // for "play" and "refuse", even though one is set. Empty optionals become null instead of
    // vanishing. A bond of 150 isn't cut to 100, and the leg 4294967295 is the largest 32-bit
    // unsigned value.
    const std::vector<Golden> cases = {
        {msg::Cursor{1.0, 2.5}, R"({"type":"cursor","x":1.0,"y":2.5})"},
        {msg::CursorLeave{}, R"({"type":"cursorLeave"})"},
        {msg::Displays{{DisplayInfo{0, 0, 1920, 1080, 0, 0, 1920, 1040, 1.25}}},
         R"({"type":"displays","displays":[{"x":0.0,"y":0.0,"w":1920.0,"h":1080.0,"wx":0.0,"wy":0.0,"ww":1920.0,"wh":1040.0,"scale":1.25}]})"},
        {msg::Displays{}, R"({"type":"displays","displays":[]})"},
        {msg::SetScale{0.75}, R"({"type":"setScale","scale":0.75})"},
        {msg::SetLane{settings::Lane::Bottom}, R"({"type":"setLane","lane":"bottom"})"},
        {msg::Needs{Needs{.food = 50, .energy = 12.5, .fun = 100, .bond = 150, .asleep = true}},
         R"({"type":"needs","needs":{"food":50.0,"energy":12.5,"fun":100.0,"bond":150.0,"asleep":true}})"},
        {msg::Needs{std::nullopt}, R"({"type":"needs","needs":null})"},
        {msg::Care{{CareEvent::Kind::Eat, Food::Meal}}, R"({"type":"care","event":{"kind":"eat","food":"meal"}})"},
        {msg::Care{{CareEvent::Kind::Eat, Food::Snack}}, R"({"type":"care","event":{"kind":"eat","food":"snack"}})"},
        {msg::Care{{CareEvent::Kind::Play, Food::Treat}}, R"({"type":"care","event":{"kind":"play"}})"},
        {msg::Care{{CareEvent::Kind::Refuse, Food::Treat}}, R"({"type":"care","event":{"kind":"refuse"}})"},
        {msg::Attention{true}, R"({"type":"attention","on":true})"},
        {msg::Hat{"crown"}, R"({"type":"hat","hat":"crown"})"},
        {msg::Hat{std::nullopt}, R"({"type":"hat","hat":null})"},
        {msg::Treasure{12.0}, R"({"type":"treasure","amount":12.0})"},
        {msg::Cheer{"LV UP!"}, R"({"type":"cheer","text":"LV UP!"})"},
        {msg::Nudge{DeliveryIcon::Hourglass}, R"({"type":"nudge","icon":"hourglass"})"},
        {msg::Nudge{std::nullopt}, R"({"type":"nudge","icon":null})"},
        {msg::Quiet{false}, R"({"type":"quiet","on":false})"},
        {msg::Pen{PenRect{10, 0, 300.5, 40}}, R"({"type":"pen","pen":{"x":10.0,"y":0.0,"w":300.5,"h":40.0}})"},
        {msg::Pen{std::nullopt}, R"({"type":"pen","pen":null})"},
        {msg::Stay{true}, R"({"type":"stay","stay":true})"},
        {msg::Command{PetCommand::Bedtime}, R"({"type":"command","command":"bedtime"})"},
        {msg::Paused{true}, R"({"type":"paused","paused":true})"},
        {msg::Hidden{false}, R"({"type":"hidden","hidden":false})"},
        {msg::Saver{true}, R"({"type":"saver","on":true})"},
        {msg::Walk{4294967295u, walk, WalkEnd::Wall},
         R"({"type":"walk","leg":4294967295,"state":{"ax":0.5,"speed":120.0,"stride":2.0,"frame":3,"frameTime":0.25,"loops":7,"modeTime":1e-6},"end":"wall"})"},
        {msg::Walk{0, WalkState{}, std::nullopt},
         R"({"type":"walk","leg":0,"state":{"ax":0.0,"speed":0.0,"stride":0.0,"frame":0,"frameTime":0.0,"loops":0,"modeTime":0.0},"end":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_pet_message_text(c.message), c.text);
}

TEST(PetMessages, SettingsAndReloadCarryTheirOwnersCompactRecords) {
    settings::Settings s = settings::default_settings();
    // A changed entry makes the record differ from the defaults, so a message built from fresh
    // defaults would fail.
    s.pet_scales["l_cat"] = 0.75;
    // The expected text is put together from the settings writer's own output, so this test fixes
    // the wrapper around the record and leaves the record's format to its owner.
    EXPECT_EQ(write_pet_message_text(settings_message(s)),
              R"({"type":"settings","settings":)" + settings::settings_compact(s) + "}");

    library::PetView view;
    view.key = "l_cat";
    view.display_name = "Cat";
    std::string pet;
    // Appends to the string it is given, which is why pet starts out empty.
    library::write_pet_view(pet, view);
    EXPECT_EQ(write_pet_message_text(msg::Reload{view}), R"({"type":"reload","pet":)" + pet + "}");
}

// JSON has no NaN or infinity, so a bad number turns into null and the rest of the message stays
// readable.
TEST(PetMessages, NumbersThatAreNotFiniteAreWrittenAsNull) {
    EXPECT_EQ(write_pet_message_text(msg::Cursor{kNaN, -kInf}), R"({"type":"cursor","x":null,"y":null})");
    EXPECT_EQ(write_pet_message_text(msg::Treasure{kInf}), R"({"type":"treasure","amount":null})");
    // Only x is set; the other fields show their defaults, which are 0 except for a scale of 1.
    EXPECT_EQ(write_pet_message_text(msg::Displays{{DisplayInfo{.x = kNaN}}}),
              R"({"type":"displays","displays":[{"x":null,"y":0.0,"w":0.0,"h":0.0,"wx":0.0,"wy":0.0,"ww":0.0,"wh":0.0,"scale":1.0}]})");
    // The sign of negative zero survives.
    EXPECT_EQ(write_pet_message_text(msg::SetScale{-0.0}), R"({"type":"setScale","scale":-0.0})");
    EXPECT_EQ(write_pet_message_text(msg::SetScale{1e16}), R"({"type":"setScale","scale":1e+16})");
}

TEST(PetMessages, TextsEscapeOnlyWhatJsonRequires) {
    EXPECT_EQ(write_pet_message_text(msg::Cheer{"say \"hi\"\\\n\t\x01/"}),
              R"({"type":"cheer","text":"say \"hi\"\\\n\t\u0001/"})");
    EXPECT_EQ(write_pet_message_text(msg::Cheer{"Größe 🐱"}), R"({"type":"cheer","text":"Größe 🐱"})");
    EXPECT_EQ(write_pet_message_text(msg::Hat{"a\"b"}), R"({"type":"hat","hat":"a\"b"})");
}

class RecordingChannel final : public shell::Channel {
public:
    explicit RecordingChannel(bool alive) : alive_(alive) {}
    // Records the text even when it reports failure, so a test can see what was attempted on a
    // closed channel.
    bool send(std::string text) override {
        texts.push_back(std::move(text));
        return alive_;
    }
    const std::string& window() const override { return label_; }
    std::uint32_t id() const override { return 1; }
    std::vector<std::string> texts;

private:
    bool alive_;
    std::string label_ = "pet-0a1b2c3d";
};

// The writer has no result to check, so the test looks at what each channel recorded.
TEST(PetMessages, APushWithoutChannelIsDroppedAndAFailedPushLeavesNoTrace) {
    write_pet_message(nullptr, msg::CursorLeave{});  // nothing to see, nothing thrown

    auto gone = std::make_shared<RecordingChannel>(false);
    auto alive = std::make_shared<RecordingChannel>(true);
    write_pet_message(gone, msg::Paused{true});
    write_pet_message(alive, msg::Paused{true});
    // The earlier failure isn't remembered: this push is tried again on the same channel.
    write_pet_message(gone, msg::Paused{false});
    EXPECT_EQ(gone->texts, (std::vector<std::string>{R"({"type":"paused","paused":true})", R"({"type":"paused","paused":false})"}));
    EXPECT_EQ(alive->texts, std::vector<std::string>{R"({"type":"paused","paused":true})"});
}

// A field writer looks at what is already in the string. Right after "{" it adds no comma, after
// an earlier field it does, so callers can chain the writers in any order.
TEST(PetMessages, FieldWritersPlaceTheirCommaByPosition) {
    std::string out = "{";
    write_pen_field(out, std::nullopt);
    write_needs_field(out, std::nullopt);
    write_int_field(out, "version", 255);
    write_displays_field(out, {});
    out += "}";
    EXPECT_EQ(out, R"({"pen":null,"needs":null,"version":255,"displays":[]})");
    std::string icon;
    // Writes just the quoted value, with no key and no comma.
    write_delivery_icon(icon, DeliveryIcon::Tomato);
    EXPECT_EQ(icon, R"("tomato")");
}

}  // namespace
}  // namespace protocol

/*
 * Answers page commands from the shared application state and checks the lanes and links they
 * carry. Table and settings locks are held for short scopes or single statements, and waking,
 * showing and announcing come after them. Links are read code point by code point, so that white
 * space and control characters outside ASCII are caught too.
 */
#include "commands/manager/core_commands.h"

#include <array>
#include <cstdint>

#include "events/manager_events.h"
#include "events/services.h"
#include "persist/instances_file.h"
#include "state/broadcast.h"
#include "settings/lane.h"
#include "state/app_state.h"

namespace commands::manager {

namespace {

// Next code point of UTF-8 text; malformed bytes come out as U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
    // the comparisons and shifts below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte's top bits give the number of bytes that follow: 110 means one, 1110 two,
    // 11110 three. Anything else, such as a stray continuation byte, gives -1.
    int extra = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // A bad lead byte or a sequence cut off by the end of the text uses up one byte, so i moves
    // forward on every call and the caller's loop ends.
    if (extra < 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. E2 80 A8 starts with 2, becomes 0x80 after the second byte and 0x2028 after
    // the third, which is_white_space then matches.
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // Only the lead byte is skipped here, so the byte that broke the sequence is read again by
        // itself; in E2 20 41 the space is still found.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Folds only A to Z, and only in the text, so the prefix must be given in lower case.
bool starts_with_ascii_lower(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_openable_link(std::string_view url) {
    constexpr std::array<std::string_view, 3> schemes = {"https://", "http://", "mailto:"};
    bool known = false;
    for (auto scheme : schemes) known = known || starts_with_ascii_lower(url, scheme);
    if (!known) return false;
    // No step in the loop header: next_code_point moves i past what it read.
    for (std::size_t i = 0; i < url.size();) {
        char32_t c = next_code_point(url, i);
        if (is_white_space(c) || is_control(c)) return false;
    }
    return true;
}

base::Result<std::any> decode_lane(const json::Value& value) {
    if (!value.is_string()) return base::fail(std::string("expected a lane, found ") + value.type_name());
    auto lane = settings::read_lane(value.get<std::string>());
    if (!lane.ok()) return base::unexpected(std::move(lane).error());
    return std::any(*lane);
}

Answer pet_ready(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    {
        // The ready mark is set before the watcher is woken, and this scope gives the table back
        // before the calls that follow.
        auto table = app.instances.lock();
        auto it = table->find(context.window);
        if (it != table->end()) it->second.ready = true;
    }
    state::wake_cursor_watcher(app);
    // The window stays marked ready even when it is not shown now.
    if (app.pets_hidden()) return json::Value(nullptr);
    // Shown even without an entry in the table.
    context.shell.run_on_main([&shell = context.shell, label = context.window] { shell.show_window(label); });
    return json::Value(nullptr);
}

Answer take_imports(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    std::vector<state::ImportReport> reports;
    // Swapping with an empty list takes every report in one locked statement, so each is handed
    // out once and the conversion below runs without the lock. With nothing waiting the answer is
    // an empty array.
    reports.swap(*app.pending_imports.lock());
    json::Value out = json::Value::array();
    for (const auto& report : reports) out.push_back(state::import_report_to_value(report));
    return out;
}

Answer set_pet_lane(CommandContext& context) {
    state::AppState& app = state::get_app_state(context.shell);
    const std::string& key = context.args.string("key");
    // Whatever lane was asked, this platform has only the bottom one.
    settings::insert_pet_lane(app.settings.lock()->pet_lanes, key, settings::Lane::Bottom);
    {
        auto table = app.instances.lock();
        // Several windows may show the same pet, so the walk goes through the whole table instead
        // of stopping at the first match.
        for (auto& [label, window] : *table) {
            if (window.instance.pet_key != key) continue;
            window.instance.lane = settings::Lane::Bottom;
            state::send_to_window(window, protocol::msg::SetLane{settings::Lane::Bottom});
        }
    }
    events::emit_settings_changed(context.shell, app);
    persist::emit_instances_changed(context.shell, app);
    return json::Value(nullptr);
}

Answer manager_ready(CommandContext& context) {
    if (context.shell.has_window("manager")) {
        context.shell.show_window("manager");
        context.shell.focus_window("manager");
    }
    return json::Value(nullptr);
}

Answer open_link(CommandContext& context) {
    const std::string& url = context.args.string("url");
    if (!is_openable_link(url)) return base::fail("Purrlocke only opens web and email links.");
    auto opened = events::open_with_system(context.shell, url);
    if (!opened.ok()) return base::fail(opened.error().message);
    return json::Value(nullptr);
}

}  // namespace commands::manager

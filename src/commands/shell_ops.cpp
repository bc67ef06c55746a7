/*
 * Turns a page's JSON menu description into shell::MenuItem trees and shows such a menu over the
 * calling window. One recursive reader checks and converts the entries, and decode_menu_items
 * wraps the finished list in a std::any. popup_menu hands a list to the shell and blocks on a
 * future until the shell's callback delivers a choice or patience runs out, so it must not run on
 * the thread that has to deliver that choice.
 */
#include "commands/shell_ops.h"

#include <chrono>
#include <future>
#include <memory>

#include <fmt/format.h>

namespace commands {
namespace {

constexpr std::size_t kMaxDepth = 4;
constexpr std::size_t kMaxEntries = 200;
constexpr std::size_t kMaxText = 200;
// A menu left open longer than this is answered as dismissed.
constexpr std::chrono::minutes kMenuPatience{10};

// A missing key and an explicit null count alike: an error when required, otherwise an empty
// string. Length is counted in bytes, so 200 pass and 201 fail.
base::Result<std::string> text_field(const json::Value& entry, const char* key, bool required) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) {
        if (required) return base::fail(fmt::format("a menu entry needs `{}`", key));
        return std::string();
    }
    if (!it->is_string()) return base::fail(fmt::format("`{}` of a menu entry must be a string", key));
    std::string text = it->get<std::string>();
    if (text.size() > kMaxText) return base::fail(fmt::format("`{}` of a menu entry is too long", key));
    return text;
}

base::Result<bool> flag_field(const json::Value& entry, const char* key, bool fallback) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return base::fail(fmt::format("`{}` of a menu entry must be a boolean", key));
    return it->get<bool>();
}

// Depth starts at 1, so a submenu at level 4 fails even with an empty list, since its children
// would be level 5. The count is passed by reference and adds up over all levels: ten submenus of
// twenty entries each make 210 and fail at entry 201.
base::Result<std::vector<shell::MenuItem>> read_level(const json::Value& list, std::size_t depth, std::size_t& count) {
    if (!list.is_array()) return base::fail("menu entries must be a list");
    if (depth > kMaxDepth) return base::fail("the menu is nested too deeply");
    std::vector<shell::MenuItem> out;
    for (const json::Value& entry : list) {
        if (++count > kMaxEntries) return base::fail("the menu has too many entries");
        if (!entry.is_object()) return base::fail("a menu entry must be an object");
        std::string kind = TRY(text_field(entry, "kind", false));
        shell::MenuItem item;
        // A separator is finished here; its other keys are neither read nor checked.
        if (kind == "separator") {
            item.kind = shell::MenuItem::Kind::Separator;
            out.push_back(std::move(item));
            continue;
        }
        if (kind.empty() || kind == "action") {
            item.kind = shell::MenuItem::Kind::Action;
        } else if (kind == "check") {
            item.kind = shell::MenuItem::Kind::Check;
        } else if (kind == "submenu") {
            item.kind = shell::MenuItem::Kind::Submenu;
        } else {
            return base::fail(fmt::format("unknown menu entry kind {}", kind));
        }
        const bool submenu = item.kind == shell::MenuItem::Kind::Submenu;
        item.text = TRY(text_field(entry, "text", true));
        // A submenu may leave out its id, but one that is given must still be a string of
        // permitted length.
        item.id = TRY(text_field(entry, "id", !submenu));
        item.accelerator = TRY(text_field(entry, "accelerator", false));
        item.enabled = TRY(flag_field(entry, "enabled", true));
        item.checked = TRY(flag_field(entry, "checked", false));
        if (submenu) {
            auto items = entry.find("items");
            if (items == entry.end()) return base::fail("a submenu needs `items`");
            item.children = TRY(read_level(*items, depth + 1, count));
        }
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

base::Result<std::vector<shell::MenuItem>> read_menu_entries(const json::Value& value) {
    std::size_t count = 0;
    return read_level(value, 1, count);
}

base::Result<std::any> decode_menu_items(const json::Value& value) {
    std::vector<shell::MenuItem> items = TRY(read_menu_entries(value));
    return std::any(std::move(items));
}

Answer popup_menu(CommandContext& context) {
    auto items = context.args.record<std::vector<shell::MenuItem>>("items");
    if (items.empty()) return json::Value(nullptr);
    // The callback shares ownership of the promise, so a choice made after the wait has run out
    // still has a live promise to write to.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> chosen = answer->get_future();
    context.shell.popup_menu(context.window, std::move(items), [answer](std::optional<std::string> id) {
        try {
            answer->set_value(std::move(id));
        } catch (const std::future_error&) {
            // answered already
        }
    });
    // Running out of time, dismissing the menu and passing no entries all answer null, so the page
    // can't tell them apart.
    if (chosen.wait_for(kMenuPatience) != std::future_status::ready) return json::Value(nullptr);
    std::optional<std::string> id = chosen.get();
    if (!id) return json::Value(nullptr);
    return json::Value(*id);
}

}  // namespace commands

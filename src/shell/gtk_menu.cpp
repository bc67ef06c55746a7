/*
 * Turns trees of MenuItem into GTK menus, either as a pop-up that reports one answer or as a menu
 * handed to the caller. Both entry points go through a recursive fill step that creates the
 * widgets, draws the key combinations and connects each choosable item to one shared callback. For
 * a pop-up, a shared state collects the chosen id; closing the menu queues an idle that destroys
 * it and then passes the answer on. Key combinations drawn by GTK are first translated from
 * "Ctrl+Q" style text, and each translation is tested with GTK's own parser.
 */
#include "shell/gtk_menu.h"

#include <cctype>
#include <map>
#include <memory>
#include <utility>

#include <gtk/gtk.h>

namespace shell::detail {

// Splits at each "+": every part but the last must be a known modifier, and the last is the key.
// "Ctrl+Shift+Q" collects "<Control><Shift>" and then the key "q". An unknown modifier, as in
// "A+B", gives an empty result rather than a partial one.
std::string gtk_accelerator_name(std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '<') return std::string(text);
    std::string mods, key;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        // A trailing "+" is the plus key itself ("Ctrl++").
        if (plus == start && start + 1 == text.size()) plus = std::string_view::npos;
        std::string part(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        std::string lower;
        for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // No further "+" means this part is the key. A single character is lowered at once, while
        // a longer name keeps its case for the first attempt below.
        if (plus == std::string_view::npos) {
            key = part.size() == 1 ? lower : part;
            break;
        }
        // "CmdOrCtrl" becomes Control here, while a plain "Cmd" becomes Super.
        if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" || lower == "commandorcontrol") {
            mods += "<Control>";
        } else if (lower == "shift") {
            mods += "<Shift>";
        } else if (lower == "alt" || lower == "option") {
            mods += "<Alt>";
        } else if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command") {
            mods += "<Super>";
        } else {
            return {};
        }
        start = plus + 1;
    }
    // Text ending in a separator, such as "Ctrl+", arrives here with an empty last part.
    if (key.empty()) return {};
    static const std::pair<const char*, const char*> aliases[] = {
        {"+", "plus"},         {"-", "minus"},        {"=", "equal"},     {",", "comma"},
        {".", "period"},       {"/", "slash"},        {"enter", "Return"}, {"esc", "Escape"},
        {"del", "Delete"},     {"backspace", "BackSpace"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
    };
    std::string lower_key;
    for (char c : key) lower_key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only `key` takes the alias, so "Enter" is tried as "Return" first; `lower_key` keeps the
    // original word, which the comparison needs.
    for (auto [alias, name] : aliases) {
        if (lower_key == alias) key = name;
    }
    // Key names are case-sensitive ("space", "Return", "F4"): try the text
    // as given, then in lower case, then capitalised.
    std::string capitalised = lower_key;
    if (!capitalised.empty()) capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    // The parser reports failure by leaving the key value at 0. "Ctrl+Space" fails as
    // "<Control>Space" and succeeds as "<Control>space"; "f4" succeeds only once capitalised.
    for (const std::string& candidate : {key, lower_key, capitalised}) {
        std::string name = mods + candidate;
        guint keyval = 0;
        GdkModifierType mask{};
        gtk_accelerator_parse(name.c_str(), &keyval, &mask);
        if (keyval != 0) return name;
    }
    return {};
}

namespace {

// Shared by the menu's signal handlers and the queued idles. The state holds a menu reference
// while the menu's handlers hold the state, a cycle that lasts until finish_menu destroys the
// menu. `chosen` stays empty unless an item is activated.
struct MenuState {
    std::optional<std::string> chosen;
    bool finished = false;
    GtkWidget* menu = nullptr;  // one reference held until finished
    std::function<void(std::optional<std::string>)> done;
};

gboolean finish_menu(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<MenuState>*>(data);
    // This copy keeps the state alive while destroying the menu frees the handlers' own pointers
    // to it.
    auto state = *holder;
    delete holder;
    // Several idles can be queued before the first one runs; that one answers and the others stop
    // here, so `done` runs once.
    if (state->finished) return G_SOURCE_REMOVE;
    state->finished = true;
    auto done = std::move(state->done);
    auto chosen = std::move(state->chosen);
    GtkWidget* menu = state->menu;
    state->menu = nullptr;
    if (menu) {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
    // Called last, when the menu is gone and the state is emptied, so the callback is free to open
    // another menu.
    if (done) done(std::move(chosen));
    return G_SOURCE_REMOVE;
}

// The menu closes before the chosen item activates; answer from an idle so
// the activation is seen first.
void schedule_finish(const std::shared_ptr<MenuState>& state) {
    // Stops late signals after the answer, including those raised while the menu is being
    // destroyed. Each queued idle owns its own heap copy of the pointer, which finish_menu
    // deletes.
    if (state->finished) return;
    g_idle_add(finish_menu, new std::shared_ptr<MenuState>(state));
}

using Activate = std::shared_ptr<std::function<void(const std::string&)>>;

struct ActivateData {
    Activate activate;
    std::string id;
};

// The item's words and, at the row's right end, `keys` dimmed as GTK dims
// an accelerator.
void show_keys_as_written(GtkWidget* item, const std::string& keys) {
    GtkWidget* words = gtk_bin_get_child(GTK_BIN(item));
    // The item may hold the only reference to its label, so removing the label without this extra
    // one would free it before the row takes it over.
    g_object_ref(words);
    gtk_container_remove(GTK_CONTAINER(item), words);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    gtk_box_pack_start(GTK_BOX(row), words, TRUE, TRUE, 0);
    g_object_unref(words);
    GtkWidget* shown = gtk_label_new(keys.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(shown), "dim-label");
    gtk_widget_set_halign(shown, GTK_ALIGN_END);
    gtk_box_pack_end(GTK_BOX(row), shown, FALSE, FALSE, 0);
    gtk_widget_show_all(row);
    gtk_container_add(GTK_CONTAINER(item), row);
}

void fill_menu(GtkWidget* menu, const std::vector<MenuItem>& items, const Activate& activate,
               std::multimap<std::string, GtkWidget*>* index, AcceleratorLook look) {
    for (const MenuItem& item : items) {
        GtkWidget* widget = nullptr;
        switch (item.kind) {
            case MenuItem::Kind::Separator:
                widget = gtk_separator_menu_item_new();
                break;
            case MenuItem::Kind::Check:
                widget = gtk_check_menu_item_new_with_label(item.text.c_str());
                // Set before "activate" is connected below: changing the check state emits that
                // signal, which would otherwise count as a choice by the user.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
                break;
            case MenuItem::Kind::Label:
            case MenuItem::Kind::Action:
            case MenuItem::Kind::Submenu:
                widget = gtk_menu_item_new_with_label(item.text.c_str());
                break;
        }
        if (item.kind == MenuItem::Kind::Submenu) {
            GtkWidget* sub = gtk_menu_new();
            // Nested items share the same callback and index, so an id is reported without the
            // path of submenus leading to it.
            fill_menu(sub, item.children, activate, index, look);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
        }
        if (item.kind == MenuItem::Kind::Label) {
            gtk_widget_set_sensitive(widget, FALSE);
        } else if (item.kind != MenuItem::Kind::Separator) {
            gtk_widget_set_sensitive(widget, item.enabled);
        }
        if (!item.accelerator.empty() && item.kind != MenuItem::Kind::Separator && look == AcceleratorLook::AsWritten) {
            show_keys_as_written(widget, item.accelerator);
        } else if (!item.accelerator.empty() && item.kind != MenuItem::Kind::Separator) {
            std::string accel = gtk_accelerator_name(item.accelerator);
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
            guint key = 0;
            GdkModifierType mods{};
            if (!accel.empty()) gtk_accelerator_parse(accel.c_str(), &key, &mods);
            // This only draws the combination and binds no key. Text that could not be translated
            // leaves `key` at 0, and the item shows without one.
            if (key != 0 && GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
        }
        if (item.kind == MenuItem::Kind::Action || item.kind == MenuItem::Kind::Check) {
            // The index holds plain pointers without references, valid only while the menu's items
            // live. Being a multimap, it keeps every item when an id repeats.
            if (index) index->emplace(item.id, widget);
            g_signal_connect_data(
                widget, "activate",
                G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    auto* d = static_cast<ActivateData*>(data);
                    if (d->activate && *d->activate) (*d->activate)(d->id);
                }),
                new ActivateData{activate, item.id},
                [](gpointer data, GClosure*) { delete static_cast<ActivateData*>(data); }, GConnectFlags(0));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
}

}  // namespace

bool popup_gtk_menu(GtkWidget* parent, const GdkEvent* trigger, const std::vector<MenuItem>& items,
                    std::function<void(std::optional<std::string>)> done) {
    auto state = std::make_shared<MenuState>();
    state->done = std::move(done);
    if (!parent || !gtk_widget_get_visible(parent) || items.empty()) {
        // The answer still comes through the idle, so the caller gets false back before `done`
        // runs with no id.
        schedule_finish(state);
        return false;
    }
    GtkWidget* menu = gtk_menu_new();
    state->menu = GTK_WIDGET(g_object_ref_sink(menu));
    // The menu closes before the chosen item activates; answer from an idle
    // so the activation is seen first.
    std::weak_ptr<MenuState> weak = state;
    // The items' callback holds the state weakly, so a copy of it neither prolongs the state's
    // life nor acts once the state is gone.
    auto activate = std::make_shared<std::function<void(const std::string&)>>([weak](const std::string& id) {
        if (auto s = weak.lock()) {
            s->chosen = id;
            schedule_finish(s);
        }
    });
    fill_menu(menu, items, activate, nullptr, AcceleratorLook::AsWritten);
    auto on_close = +[](GtkMenuShell*, gpointer data) {
        schedule_finish(*static_cast<std::shared_ptr<MenuState>*>(data));
    };
    auto free_state = [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<MenuState>*>(data); };
    // Each connection gets its own heap pointer because each frees its own. A menu closed without
    // a choice is answered through these signals with `chosen` still empty.
    g_signal_connect_data(menu, "deactivate", G_CALLBACK(on_close), new std::shared_ptr<MenuState>(state), free_state,
                          GConnectFlags(0));
    g_signal_connect_data(menu, "selection-done", G_CALLBACK(on_close), new std::shared_ptr<MenuState>(state),
                          free_state, GConnectFlags(0));
    gtk_menu_attach_to_widget(GTK_MENU(menu), parent, nullptr);
    // On a GtkMenu this shows the items but not the menu itself, so the visibility test below
    // really tells whether the pop-up appeared.
    gtk_widget_show_all(menu);
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
    if (!gtk_widget_get_visible(menu)) {  // no grab: nothing shows
        schedule_finish(state);
        return false;
    }
    return true;
}

}  // namespace shell::detail

namespace shell::detail {

GtkWidget* build_gtk_menu(const std::vector<MenuItem>& items, std::function<void(const std::string&)> activate,
                          std::multimap<std::string, GtkWidget*>* index, AcceleratorLook look) {
    GtkWidget* menu = gtk_menu_new();
    // One shared copy of the callback serves all items and lives as long as their connections; an
    // empty function is allowed and simply never called.
    fill_menu(menu, items, std::make_shared<std::function<void(const std::string&)>>(std::move(activate)), index, look);
    gtk_widget_show_all(menu);
    return menu;
}

}  // namespace shell::detail

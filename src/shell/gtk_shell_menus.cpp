// Menus: the program's pop-up menus over a window, and what is left of the
// engine's own context menu.
#include <unordered_set>

#include "shell/gtk_menu.h"
#include "shell/gtk_shell_impl.h"

namespace shell {

// Keeps only the editing items of the engine's own context menu (and the
// inspector in debug builds); with none left no menu shows.
gboolean GtkShell::Impl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult*, gpointer data) {
    auto* link = static_cast<Link*>(data);
    bool inspect = webkit_settings_get_enable_developer_extras(link->impl->settings);
    static const std::unordered_set<int> kept = {
        WEBKIT_CONTEXT_MENU_ACTION_CUT,          WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,   WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    };
    // Removal waits until the walk is over, since the list belongs to the menu and removing an
    // item would change it under the loop.
    std::vector<WebKitContextMenuItem*> drop;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        int action = webkit_context_menu_item_get_stock_action(item);
        // Separators go too, even between kept items. The inspector entry stays only while the
        // settings have developer extras on.
        bool keep = !webkit_context_menu_item_is_separator(item) &&
                    (kept.count(action) || (inspect && action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
        if (!keep) drop.push_back(item);
    }
    for (auto* item : drop) webkit_context_menu_remove(menu, item);
    // TRUE tells the engine not to show the menu. A menu of only link items and separators ends up
    // with 0 items and so never appears.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// May be called from any thread; off the main thread it returns before the menu is up. When the
// window is missing, a given callback hears nullopt, so its caller is not left waiting.
void GtkShell::popup_menu(const std::string& window, std::vector<MenuItem> items,
                          std::function<void(std::optional<std::string>)> chosen) {
    // The task is mutable so that it can move its captured callback onward instead of copying it.
    impl_->on_main_or_post([impl = impl_.get(), window, items = std::move(items), chosen = std::move(chosen)]() mutable {
        // A callback given by the caller replaces the shell-wide menu handler. Without one, that
        // handler hears of real choices only, never of a nullopt.
        auto done = [impl, chosen = std::move(chosen)](std::optional<std::string> id) {
            if (chosen) {
                chosen(std::move(id));
            } else if (id && impl->menu_handler) {
                impl->menu_handler(*id);
            }
        };
        auto view = impl->find(window);
        // Looked up when the task runs, not when it was posted, as the window may have closed in
        // between.
        if (!view || !view->window) {
            done(std::nullopt);
            return;
        }
        detail::popup_gtk_menu(view->window, view->last_press, items, std::move(done));
    });
}

// Returns once the menu is shown or has failed to show, not when the user has chosen. The choice
// goes to the shell-wide menu handler later.
base::Status GtkShell::popup_context_menu(const std::string& window, std::vector<MenuItem> items,
                                          std::function<void()> closed) {
    // Each path through the lambda overwrites this message, so it reaches the caller only if the
    // lambda never ran.
    base::Status shown = base::fail("The program is closing.");
    run_on_main_sync([&] {
        auto view = impl_->find(window);
        if (!view || !view->window) {
            shown = base::fail("There is no window " + window + ".");
            return;
        }
        // Owns what it needs, unlike the enclosing lambda with its references: the menu can
        // outlive this call and its locals.
        auto chosen = [impl = impl_.get(), closed = std::move(closed)](std::optional<std::string> id) {
            // The caller hears of the closing before the chosen item's action runs, and also when
            // nothing was chosen.
            if (closed) closed();
            if (id && impl->menu_handler) impl->menu_handler(*id);
        };
        if (detail::popup_gtk_menu(view->window, view->last_press, items, std::move(chosen))) {
            shown = {};
        } else {
            shown = base::fail(items.empty() ? "The menu has no items." : "The menu could not be shown.");
        }
    });
    return shown;
}

}  // namespace shell

// Tray icons through libayatana-appindicator3 (loaded when the first icon is
// made, so that a desktop without it only lacks the icon), and system-wide
// shortcuts through keybinder. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"

typedef struct _GDBusConnection GDBusConnection;

namespace shell::detail {

class GtkTrays {
public:
    // `choose` receives the id of a chosen menu item.
    explicit GtkTrays(std::function<void(const std::string&)> choose);
    ~GtkTrays();
    GtkTrays(const GtkTrays&) = delete;
    GtkTrays& operator=(const GtkTrays&) = delete;

    base::Status create(const TrayIcon& tray);
    bool has(const std::string& id) const;
    // Any thread.
    TrayHost host(const std::string& id) const;
    base::Status set_menu(const std::string& id, const std::vector<MenuItem>& menu);
    void set_title(const std::string& id, const std::string& title);
    void set_label(const std::string& id, const std::string& label);
    void set_item_text(const std::string& id, const std::string& item_id, const std::string& text);

private:
    struct Api;
    struct Icon;
    base::Status load();
    // Reads where the icon shows now and, when that changed, tells its handler.
    void tell_host(const std::string& id);

    std::function<void(const std::string&)> choose_;
    std::unique_ptr<Api> api_;
    GDBusConnection* bus_ = nullptr;  // the session bus, held while icons exist (main thread)
    mutable std::mutex mutex_;  // guards the map and the icons' hosts for has() and host(); all else is main-thread work
    std::map<std::string, std::unique_ptr<Icon>> icons_;
};

// "Control+Alt+Shift+P" as keybinder writes it ("<Control><Alt><Shift>P");
// empty when the text names no key.
std::string keybinder_accelerator(const std::string& accelerator);

class GtkShortcuts {
public:
    GtkShortcuts() = default;
    ~GtkShortcuts();  // releases every grab
    GtkShortcuts(const GtkShortcuts&) = delete;
    GtkShortcuts& operator=(const GtkShortcuts&) = delete;

    void set_handler(ShortcutHandler handler);
    base::Status add(const std::string& accelerator);
    base::Status remove(const std::string& accelerator);
    bool has(const std::string& accelerator) const;

private:
    struct Binding {
        GtkShortcuts* owner = nullptr;
        std::string accelerator;  // as registered
        std::string keystring;    // as bound
    };
    static void pressed(const char* keystring, void* data);

    ShortcutHandler handler_;
    bool started_ = false;
    mutable std::mutex mutex_;  // the table of registered shortcuts
    std::map<std::string, std::unique_ptr<Binding>> bound_;
};

}  // namespace shell::detail
